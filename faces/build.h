// build.h - loads one kform build (a shared library) with dlopen and
// resolves its 21 exports by their underscore names, as any host would. The
// faces call the library only through these pointers.
#pragma once

#include <string>

#include "kform.h"

namespace kform::api {

struct Build {
    void *handle = nullptr;
    std::string name;  // as asked for: "fjellstad", ... or a path
    std::string path;  // the file that was loaded
    // The national build (its triangulation in place of a municipal
    // formula), recognised by its description: it reports folds.
    bool national = false;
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
// a path to a library file. A name is looked for in $KFORM_LIBRARY_DIR, then
// beside the calling program or module (anchor: the folder of the file that
// asks) and in the library folders of the prefix it is installed in, then
// on the dynamic loader's own path. On failure returns false with a message
// listing every place tried. A build stays loaded for the process.
bool load_build(const std::string &name, const std::string &anchor, Build &build,
                std::string &error);

// The folder of the executable or shared object that holds `address`, and
// the folder of the running program.
std::string folder_of(const void *address);
std::string program_folder();

}  // namespace kform::api
