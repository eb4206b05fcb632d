// height_model.cpp - the national height models in memory (see
// height_model.h). The file's header is read by the library's own parser.
#include "height_model.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>

#include "geoid.h"

namespace kform::api {

namespace {

constexpr double kNoData = 9999.0;
// Largest model file read whole (the national ones are about 2 MB).
constexpr off_t kMaxModelBytes = off_t(256) << 20;

struct Identity {
    dev_t dev;
    ino_t ino;
    off_t size;
    struct timespec mtime, ctime;
    bool operator==(const Identity &o) const {
        return dev == o.dev && ino == o.ino && size == o.size &&
               mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec &&
               ctime.tv_sec == o.ctime.tv_sec && ctime.tv_nsec == o.ctime.tv_nsec;
    }
};

Identity identity_of(const struct stat &st) {
    return {st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}

// The models read so far, by path, with the identity of the file they came from.
struct Loaded {
    Identity id;
    std::shared_ptr<const HeightModel> model;
};
std::mutex g_loaded_lock;
std::map<std::string, Loaded> g_loaded;

bool read_all(int fd, char *to, size_t n) {
    size_t done = 0;
    while (done < n) {
        const ssize_t r = ::pread(fd, to + done, n - done, static_cast<off_t>(done));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        done += static_cast<size_t>(r);
    }
    return true;
}

}  // namespace

std::shared_ptr<const HeightModel> HeightModel::load(const std::string &path, std::string &error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (fd >= 0) ::close(fd);
        error = path + ": " + (fd < 0 ? std::strerror(errno) : "not a regular file");
        return nullptr;
    }
    const Identity id = identity_of(st);
    {
        std::lock_guard<std::mutex> hold(g_loaded_lock);
        auto it = g_loaded.find(path);
        if (it != g_loaded.end() && it->second.id == id) {
            ::close(fd);
            return it->second.model;
        }
    }
    auto fail = [&](const std::string &why) {
        ::close(fd);
        error = path + ": " + why;
        return nullptr;
    };
    if (st.st_size < kGeoidRecordBytes || st.st_size > kMaxModelBytes)
        return fail(st.st_size < kGeoidRecordBytes ? "too short for a model file"
                                                   : "too large for a model file");
    std::vector<char> bytes(static_cast<size_t>(st.st_size));
    if (!read_all(fd, bytes.data(), bytes.size())) return fail("cannot be read");
    ::close(fd);
    GeoidModel m = {};
    if (!parse_geoid_header(bytes.data(), GeoidVariant{false, false}, m)) {
        error = path + ": not a valid geoid model file";
        return nullptr;
    }
    if (m.projected != 0) {
        error = path + ": a projected model; a height model here is a geographic grid";
        return nullptr;
    }
    const size_t need = (size_t(1) + size_t(m.nrows) * size_t(m.recs_per_row)) * kGeoidRecordBytes;
    if (bytes.size() < need) {
        error = path + ": truncated (" + std::to_string(bytes.size()) + " bytes, the grid needs " +
                std::to_string(need) + ")";
        return nullptr;
    }
    auto model = std::make_shared<HeightModel>();
    model->path_ = path;
    model->south_ = m.row_min;
    model->north_ = m.row_max;
    model->west_ = m.col_min;
    model->east_ = m.col_max;
    model->dlat_ = m.row_step;
    model->dlon_ = m.col_step;
    model->nrows_ = m.nrows;
    model->ncols_ = m.ncols;
    model->nodes_.resize(size_t(m.nrows) * size_t(m.ncols));
    // The file holds its rows from north to south, each from a new record.
    for (int r = 0; r < m.nrows; ++r) {
        const char *row = bytes.data() + (size_t(1) + size_t(r) * size_t(m.recs_per_row)) *
                                             kGeoidRecordBytes;
        float *to = model->nodes_.data() + size_t(m.nrows - 1 - r) * size_t(m.ncols);
        for (int c = 0; c < m.ncols; ++c) {
            const float v = geoid_load<float>(row + 4 * size_t(c), m.swapped);
            to[c] = std::isfinite(v) && std::round(v) != kNoData
                        ? v
                        : std::numeric_limits<float>::quiet_NaN();
        }
    }
    std::lock_guard<std::mutex> hold(g_loaded_lock);
    g_loaded[path] = Loaded{id, model};
    return model;
}

bool HeightModel::value(double lat, double lon, double &v) const {
    // Written so that a NaN coordinate is outside as well.
    if (!(lat >= south_ && lat <= north_ && lon >= west_ && lon <= east_)) return false;
    // The cell and the place in it as PROJ computes them (in radians, the
    // grid's south edge from its north edge), so that a position on a node
    // row or column takes the cell PROJ takes.
    constexpr double kRad = 0.017453292519943296;
    const double res_y = dlat_ * kRad, res_x = dlon_ * kRad;
    const double south = north_ * kRad - res_y * (nrows_ - 1);
    double fy = (lat * kRad - south) * (1 / res_y), fx = (lon * kRad - west_ * kRad) * (1 / res_x);
    int iy = static_cast<int>(std::floor(fy)), ix = static_cast<int>(std::floor(fx));
    if (iy < 0) iy = 0;
    if (ix < 0) ix = 0;
    if (iy > nrows_ - 1) iy = nrows_ - 1;
    if (ix > ncols_ - 1) ix = ncols_ - 1;
    fy -= iy;
    fx -= ix;
    const int iy2 = iy + 1 < nrows_ ? iy + 1 : nrows_ - 1;
    const int ix2 = ix + 1 < ncols_ ? ix + 1 : ncols_ - 1;
    const float *low = nodes_.data() + size_t(iy) * size_t(ncols_);
    const float *high = nodes_.data() + size_t(iy2) * size_t(ncols_);
    const double a = low[ix], b = low[ix2], c = high[ix], d = high[ix2];
    // PROJ's order of the sum: south-west, south-east, north-west, north-east.
    double sum = 0, weight = 0;
    int n = 0;
    const auto add = [&](double value, double w) {
        if (std::isnan(value)) return;
        sum += value * w;
        weight += w;
        ++n;
    };
    add(a, (1 - fx) * (1 - fy));
    add(b, fx * (1 - fy));
    add(c, (1 - fx) * fy);
    add(d, fx * fy);
    if (n == 0) return false;
    if (n != 4) {
        if (!(weight > 0)) return false;  // on a node row or column without data
        sum /= weight;
    }
    v = sum;
    return true;
}

}  // namespace kform::api
