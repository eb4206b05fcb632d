// height_model.h - a national height model (a geographic geoid model file)
// held in memory for the faces' height conversions: read whole once, never
// changed afterwards, shared read-only by every conversion and thread that
// uses it. Its values are interpolated as the models' publisher reads its
// grids (PROJ's vgridshift): bilinearly over the corners of the cell that
// have data, the weights renormalised over them.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace kform::api {

class HeightModel {
  public:
    // The model in the file at path. A file already read whose name still
    // leads to the same unchanged file (device, inode, size, modification
    // and change times) is shared rather than read again. Null, with a
    // message naming the file and the cause, when it is missing, unreadable,
    // not a valid model, projected or truncated.
    static std::shared_ptr<const HeightModel> load(const std::string &path, std::string &error);

    // Model value at a EUREF89 position in degrees (latitude, longitude east
    // of Greenwich). False outside the grid or where no corner of the cell
    // has data.
    bool value(double lat, double lon, double &v) const;

    const std::string &path() const { return path_; }

  private:
    std::string path_;
    double south_ = 0, west_ = 0, north_ = 0, east_ = 0, dlat_ = 0, dlon_ = 0;
    int nrows_ = 0, ncols_ = 0;
    std::vector<float> nodes_;  // rows from south to north; NaN where there is no data
};

}  // namespace kform::api
