// vector_vertices.cpp - kform vector's reference systems of layers (EPSG
// code, height system, axis order as GDAL holds them) and the conversion of
// every vertex of a geometry through the converter, the first failure kept.
#ifdef KFORM_WITH_GDAL

#include <cmath>
#include <cstdlib>

#include "vector_gdal.h"

namespace kformcli::vec {

using kform::api::HeightSystem;
using kform::api::Outcome;

// GDAL's warnings go to standard error; its errors are kept (GDAL holds the
// last one) and named where the failure is reported.
void CPL_STDCALL gdal_message(CPLErr kind, CPLErrorNum, const char *message) {
    if (kind == CE_Warning) std::fprintf(stderr, "kform: GDAL warning: %s\n", message);
}

// The last error GDAL reported, as ": message", or nothing.
std::string gdal_error() {
    const char *m = CPLGetLastErrorMsg();
    return m && *m ? std::string(": ") + m : std::string();
}

std::string lower(std::string s) {
    for (char &c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The EPSG code of a reference system (of its horizontal part for a
// compound one), or 0 when it has none that GDAL can tell.
int epsg_code(const OGRSpatialReference &given) {
    OGRSpatialReference srs(given);
    if (srs.IsCompound()) srs.StripVertical();
    auto code_of = [](const OGRSpatialReference &s) {
        const char *auth = s.GetAuthorityName(nullptr);
        const char *code = s.GetAuthorityCode(nullptr);
        return auth && code && EQUAL(auth, "EPSG") ? std::atoi(code) : 0;
    };
    if (int code = code_of(srs)) return code;
    if (srs.AutoIdentifyEPSG() == OGRERR_NONE)
        if (int code = code_of(srs)) return code;
    // A description without its code (a Shapefile's .prj, say): the best
    // match from the EPSG register, if GDAL is sure of it.
    int n = 0;
    int *confidence = nullptr;
    OGRSpatialReferenceH *matches = srs.FindMatches(nullptr, &n, &confidence);
    int code = 0;
    if (n > 0 && confidence[0] >= 90)
        code = code_of(*OGRSpatialReference::FromHandle(matches[0]));
    OSRFreeSRSArray(matches);
    CPLFree(confidence);
    return code;
}

// The height system of a compound reference system's vertical part (none
// where it has none or one kform does not know), and that part's name.
HeightSystem vertical_system(const OGRSpatialReference &srs, std::string &name) {
    if (!srs.IsCompound() && !srs.IsVertical()) return HeightSystem::none;
    const char *auth = srs.GetAuthorityName("VERT_CS");
    const char *code = srs.GetAuthorityCode("VERT_CS");
    const char *vname = srs.GetAttrValue("VERT_CS");
    name = vname ? vname : "unnamed";
    if (auth && code && EQUAL(auth, "EPSG")) {
        name += ", EPSG:" + std::string(code);
        return kform::api::height_system_of_epsg(std::atoi(code));
    }
    return HeightSystem::none;
}

// Whether the first coordinate of the data is the system's x (the northing
// or latitude; X for a geocentric system). Files hold easting or longitude
// first unless their reference says otherwise.
bool data_x_first(const OGRSpatialReference *srs, const System &system) {
    if (system.geocentric) return true;
    if (!srs) return false;
    const std::vector<int> &map = srs->GetDataAxisToSRSAxisMapping();
    if (map.empty()) return false;
    OGRAxisOrientation orientation = OAO_Other;
    srs->GetAxis(nullptr, std::abs(map[0]) - 1, &orientation);
    return orientation == OAO_North || orientation == OAO_South;
}

void VertexConverter::fail(long vertex, int status, const std::string &message) {
    if (failures++ == 0) {
        fail_vertex = vertex;
        fail_status = status;
        fail_message = message;
    }
}

// One vertex in the data's axis order; false when it is not converted.
bool VertexConverter::vertex(double &a, double &b, double &c) {
    const long at = index++;
    if (!std::isfinite(a) || !std::isfinite(b) || (has_z && !std::isfinite(c))) {
        fail(at, kNoStatus, "a coordinate is not a finite number");
        return false;
    }
    if (conv.from().geocentric && !has_z) {
        fail(at, kNoStatus, "no Z: a geocentric source needs X, Y and Z");
        return false;
    }
    if (heights && !has_z) {
        fail(at, kNoStatus, "no Z: the geometry has no heights to convert between the "
                            "height systems named");
        return false;
    }
    const double x = in_x_first ? a : b, y = in_x_first ? b : a;
    // A position off the earth is refused whatever the conversion (within
    // one datum the library has nothing to check it by).
    if (conv.from().origin != kform::api::Origin::none) {
        if (!(std::fabs(x) <= 90)) {
            fail(at, kNoStatus, "the latitude " + std::to_string(x) +
                                    " lies beyond 90 degrees north or south");
            return false;
        }
        if (!(std::fabs(y) <= 360)) {
            fail(at, kNoStatus, "the longitude " + std::to_string(y) +
                                    " lies beyond 360 degrees east or west");
            return false;
        }
    }
    Outcome o;
    conv.convert(x, y, has_z ? c : 0.0, o, has_z);
    if (!kform::api::converted(o.status)) {
        fail(at, o.status, kform::api::status_message(o.status));
        return false;
    }
    if (!std::isfinite(o.x) || !std::isfinite(o.y) || !std::isfinite(o.h)) {
        fail(at, kNoStatus, "the result is not a finite number");
        return false;
    }
    if (o.status != 0) ++warnings[o.status];
    if (kform::api::marks_fold(o)) fold = std::max(fold, o.fold);
    if (o.via) via = true;
    a = out_x_first ? o.x : o.y;
    b = out_x_first ? o.y : o.x;
    c = o.h;
    return true;
}

void VertexConverter::walk(OGRGeometry *g) {
    if (!g) return;
    const OGRwkbGeometryType type = wkbFlatten(g->getGeometryType());
    if (type == wkbPoint) {
        OGRPoint *p = g->toPoint();
        if (p->IsEmpty()) return;
        double a = p->getX(), b = p->getY(), c = p->getZ();
        if (!vertex(a, b, c)) return;
        p->setX(a);
        p->setY(b);
        if (write_z) p->setZ(c);
    } else if (OGR_GT_IsSubClassOf(type, wkbCurvePolygon)) {
        OGRCurvePolygon *poly = g->toCurvePolygon();
        walk(poly->getExteriorRingCurve());
        for (int i = 0; i < poly->getNumInteriorRings(); ++i)
            walk(poly->getInteriorRingCurve(i));
    } else if (type == wkbCompoundCurve) {
        OGRCompoundCurve *cc = g->toCompoundCurve();
        for (int i = 0; i < cc->getNumCurves(); ++i) walk(cc->getCurve(i));
    } else if (OGR_GT_IsSubClassOf(type, wkbCurve)) {  // line, ring, circular string
        OGRSimpleCurve *line = g->toSimpleCurve();
        for (int i = 0; i < line->getNumPoints(); ++i) {
            double a = line->getX(i), b = line->getY(i), c = line->getZ(i);
            if (!vertex(a, b, c)) continue;
            if (write_z)
                line->setPoint(i, a, b, c);
            else
                line->setPoint(i, a, b);
        }
    } else if (OGR_GT_IsSubClassOf(type, wkbPolyhedralSurface)) {  // also TINs
        OGRPolyhedralSurface *ps = g->toPolyhedralSurface();
        for (int i = 0; i < ps->getNumGeometries(); ++i) walk(ps->getGeometryRef(i));
    } else if (OGR_GT_IsSubClassOf(type, wkbGeometryCollection)) {
        OGRGeometryCollection *gc = g->toGeometryCollection();
        for (int i = 0; i < gc->getNumGeometries(); ++i) walk(gc->getGeometryRef(i));
    } else {
        fail(index, kNoStatus,
             std::string("a geometry of type ") + OGRGeometryTypeToName(type) +
                 " that kform does not convert");
    }
}

// A converted copy of g, or null (with the failure kept) when a vertex
// failed.
std::unique_ptr<OGRGeometry> VertexConverter::convert(const OGRGeometry *g) {
    index = 0;
    failures = 0;
    std::unique_ptr<OGRGeometry> copy(g->clone());
    has_z = g->Is3D();
    write_z = write_z_layer || has_z;
    if (write_z && !has_z) copy->set3D(TRUE);
    walk(copy.get());
    if (failures) copy.reset();
    return copy;
}

}  // namespace kformcli::vec

#endif
