// heights.h - height systems in system names ("ngo2+nn1954",
// "euref89-utm32+nn2000"), the national height models (HREF2018B for NN2000,
// href2008a for NN1954) and where they are installed, and the conversion of
// a height between NN2000, NN1954 and EUREF89 ellipsoidal heights at a
// point's EUREF89 position, through the models held in memory.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "build.h"
#include "height_model.h"
#include "systems.h"

namespace kform::api {

enum class HeightSystem { none, ellipsoidal, nn2000, nn1954 };

// Splits "NAME+SUFFIX" into the system name and its height system. False,
// with a message naming the known height systems, for an unknown suffix.
bool split_height_system(const std::string &text, std::string &name, HeightSystem &hs,
                         std::string &error);

// "nn2000", "nn1954" or "" (none, ellipsoidal).
const char *height_system_name(HeightSystem hs);

// The height system of a name, "nn2000", "nn1954" or "nn54" in any letter
// case (as a system name's suffix or a SOSI file's ...VERT-DATUM has it);
// none for any other text.
HeightSystem height_system_named(const std::string &text);

// EPSG's code of a height system: 5941 (NN2000 height), 5776 (NN54 height);
// 0 for none and ellipsoidal heights.
int height_system_epsg(HeightSystem hs);

// The height system of EPSG's code of a vertical reference; none for others.
HeightSystem height_system_of_epsg(int code);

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
// for geographic systems); returns the status, writes position and zone. A
// geocentric side is handed to it as EUREF89 geographic (kind 6): the
// geocentric step is this layer's own.
using PositionStep = std::function<int(double x, double y, double h, double &xo, double &yo,
                                       double &ho, int16_t &zone)>;

// Conversion of heights when one side or both name a height system, or one
// side is geocentric; a side without a height system (and a geocentric side)
// has EUREF89 ellipsoidal heights. Each conversion holds the models it needs,
// read once and shared read-only (height_model.h): nothing here touches the
// build's geoid model, so conversions on any thread never see each other's
// models, nor the model a host names with InitVanta.
class HeightConversion {
  public:
    HeightConversion(const System &from, HeightSystem from_hs, const System &to,
                     HeightSystem to_hs, const std::string &anchor);
    // Whether this layer owns the heights: a height system is named, or
    // exactly one side is geocentric.
    static bool needed(const System &from, HeightSystem from_hs, const System &to,
                       HeightSystem to_hs);
    // Checks that the models it needs could be read; false with a message.
    bool ready(std::string &error) const;
    // Converts one position (library units) and its height. Returns the
    // position's status when it failed, KFORM_ST_GEOID_OUTSIDE (71) when the
    // position converted but a model has no value there (height_lost is then
    // set and the height is not converted), otherwise 0.
    int convert(const Build &build, const PositionStep &step, double x, double y, double h,
                bool need_height, double &xo, double &yo, double &ho, int16_t &zone,
                bool &height_lost) const;

  private:
    System from_, to_;
    HeightSystem from_hs_, to_hs_;
    std::shared_ptr<const HeightModel> from_model_, to_model_;
    std::string error_;  // why a model could not be read
};

}  // namespace kform::api
