// library.h - loads one kform library with dlopen and resolves all 21
// exports by their underscore names, exactly as any host program would.
#pragma once

#include <string>

#include "kform.h"

namespace kformcli {

struct Library {
    void *handle = nullptr;
    std::string path;
    kform_SosiTrans_fn SosiTrans = nullptr;
    kform_SosiTrans2_fn SosiTrans2 = nullptr;
    kform_GeoTrans_fn GeoTrans = nullptr;
    kform_GeoTrans2_fn GeoTrans2 = nullptr;
    kform_InitVntf_fn InitVntf = nullptr;
    kform_InitVanta_fn InitVanta = nullptr;
    kform_GetVref_fn GetVref = nullptr;
    kform_VRvnt_fn VRvnt = nullptr;
    kform_Infvnt_fn Infvnt = nullptr;
    kform_finomr_fn finomr = nullptr;
    kform_finomr2_fn finomr2 = nullptr;
    kform_EkstrapktOn_fn EkstrapktOn = nullptr;
    kform_EkstrapktOff_fn EkstrapktOff = nullptr;
    kform_SkrivFellespkt_fn SkrivFellespkt = nullptr;
    kform_FinnAkse_fn FinnAkse = nullptr;
    kform_FinnSone_fn FinnSone = nullptr;
    kform_merskl_fn merskl = nullptr;
    kform_K522_fn K522 = nullptr;
    kform_grmise_fn grmise = nullptr;
    kform_gdec_fn gdec = nullptr;
    kform_bxtran_fn bxtran = nullptr;
};

// Loads a build by name ("fjellstad", "skjarholm_gml", "skjarholm_ny") or by
// a path to a library file. self is argv[0], used to look next to the
// program and in ../lib. On failure returns false with a message in error.
bool load_library(const std::string &build, const char *self, Library &lib, std::string &error);

}  // namespace kformcli
