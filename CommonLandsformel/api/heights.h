// heights.h - height systems in system names ("ngo2+nn1954",
// "euref89-utm32+nn2000"), the national height models (HREF2018B for NN2000,
// href2008a for NN1954) and where they are installed, and the conversion of
// a height between NN2000, NN1954 and EUREF89 ellipsoidal heights at a
// point's EUREF89 position. The model values come from the build's gdec.
#pragma once

#include <functional>
#include <string>

#include "build.h"
#include "systems.h"

namespace kform::api {

enum class HeightSystem { none, ellipsoidal, nn2000, nn1954 };

// Splits "NAME+SUFFIX" into the system name and its height system. False,
// with a message naming the known height systems, for an unknown suffix.
bool split_height_system(const std::string &text, std::string &name, HeightSystem &hs,
                         std::string &error);

// "nn2000", "nn1954" or "" (none, ellipsoidal).
const char *height_system_name(HeightSystem hs);

// The height system of a name, "nn2000" or "nn1954" in any letter case
// (as a system name's suffix or a SOSI file's ...VERT-DATUM has it); none
// for any other text.
HeightSystem height_system_named(const std::string &text);

// Whether a model file is there (a regular file of that name).
bool model_file_present(const std::string &path);

// Folder of the installed height models: $KFORM_DATA_DIR, or share/kform
// seen from anchor (the folder of the program or module that asks: an
// installed <prefix>/bin or <prefix>/lib/python3/dist-packages/kform, or the
// build tree). Empty when none holds the NN2000 model.
std::string data_dir(const std::string &anchor);

// Full name of the model file of NN2000 or NN1954 under data_dir(anchor), or
// the bare file name when there is none.
std::string model_path(HeightSystem hs, const std::string &anchor);

// What a model file is, told by its name.
const char *describe_model(const std::string &path);

// Names HREF2018B as the build's geoid model when it is installed: what the
// faces do when neither their caller nor vntfnor.ini names a model.
void use_default_model(const Build &build, const std::string &anchor);

// The build's conversion of one position in its own units (seconds of arc
// for geographic systems); returns the status, writes position and zone.
using PositionStep = std::function<int(double x, double y, double h, double &xo, double &yo,
                                       double &ho, int16_t &zone)>;

// Conversion of heights when one side or both name a height system; a side
// without one (and a geocentric side) has EUREF89 ellipsoidal heights. The
// model lookups switch the build's geoid model, which is process-wide: they
// are serialised, and each one names its model itself.
class HeightConversion {
  public:
    HeightConversion(const System &from, HeightSystem from_hs, const System &to,
                     HeightSystem to_hs, const std::string &anchor);
    // True when a height system is named: convert() then owns the heights.
    bool active() const { return active_; }
    // Checks that the models it needs can be used; false with a message.
    bool ready(const Build &build, std::string &error) const;
    // Converts one position (library units) and its height. Returns the
    // position's status when it failed (below 200), 270/271/273 when a model
    // could not give a value (the height then uses model value 0, as the
    // library does for geocentric conversions), otherwise 0.
    int convert(const Build &build, const PositionStep &step, double x, double y, double h,
                bool need_height, double &xo, double &yo, double &ho, int16_t &zone) const;

  private:
    System from_, to_;
    HeightSystem from_hs_, to_hs_;
    std::string nn2000_, nn1954_;  // model files
    bool active_;
};

}  // namespace kform::api
