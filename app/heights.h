// heights.h - height systems of the kform command: names such as
// "ngo2+nn1954", the national height models (HREF2018B for NN2000, href2008a
// for NN1954) and where they are installed, and the conversion of a height
// between NN2000, NN1954 and EUREF89 ellipsoidal heights at a point's EUREF89
// position. The model lookups go through the library's gdec.
#pragma once

#include <functional>
#include <string>

#include "library.h"
#include "systems.h"

namespace kformcli {

enum class HeightSystem { none, ellipsoidal, nn2000, nn1954 };

// Splits "NAME+SUFFIX" into the system name and its height system. False,
// with a message naming the known height systems, for an unknown suffix.
bool split_height_system(const std::string &text, std::string &name, HeightSystem &hs,
                         std::string &error);

// Folder of the installed height models: $KFORM_DATA_DIR, or share/kform
// beside the program's folder (installed tree) or inside it (build tree).
// Empty when none holds the default model.
std::string data_dir();

// Full name of the model file of a height system (NN2000 or NN1954); the
// name under data_dir(), or the bare file name when there is none.
std::string model_path(HeightSystem hs);

// Names HREF2018B as the library's geoid model when it is installed; the
// command calls it when neither --geoid nor vntfnor.ini names a model.
void use_default_model(const Library &lib);

// Lines for `kform systems`: the height systems a name may carry.
void print_height_systems();

// Lines for `kform info`: the geoid model in use (name as GetVref gives it),
// what it is and whether the file is there, and the two height models.
void print_model_info(const std::string &name);

// The library's part of a conversion: source system to target system in
// library units; returns the status and writes the target position and zone.
using PositionStep = std::function<int(double x, double y, double h, double &xo, double &yo,
                                       double &ho, int16_t &zone)>;

// Conversion of heights when one side or both name a height system; a side
// without one (and a geocentric side) has EUREF89 ellipsoidal heights.
class HeightConversion {
public:
    HeightConversion(const System &from, HeightSystem from_hs, const System &to,
                     HeightSystem to_hs);
    // True when a height system is named: convert() then owns the heights.
    bool active() const { return active_; }
    // Checks that the models it needs can be used; false with a message.
    bool ready(const Library &lib, std::string &error) const;
    // Converts one position (library units: seconds of arc for geographic
    // systems) and its height. Returns the position's status when it failed
    // (below 200), 270/271/273 when a model could not give a value (the
    // height is then converted with model value 0, as the library does for
    // geocentric conversions), otherwise 0.
    int convert(const Library &lib, const PositionStep &step, double x, double y, double h,
                bool need_height, double &xo, double &yo, double &ho, int16_t &zone) const;

private:
    System from_, to_;
    HeightSystem from_hs_, to_hs_;
    bool active_;
};

}  // namespace kformcli
