// Threads through the faces' layer: a batch of NN2000 -> NN1954 heights on
// four threads gives, position for position, what one thread gives, while
// another thread makes and runs conversions of the other height systems and
// names other geoid models for the build. No conversion changes the models
// of another.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "build.h"
#include "converter.h"
#include "systems.h"

namespace {

using namespace kform::api;

TEST(HeightThreads, ConversionsNeverSeeEachOthersModels) {
    Build lib;
    std::string error;
    ASSERT_TRUE(load_build(std::string(KFORM_LIB_DIR) + "/libkform_fjellstad.so", ".", lib, error))
        << error;
    const std::string anchor = std::string(KFORM_LIB_DIR) + "/tests";
    const System *geo = find_system("euref89-geo");
    ASSERT_NE(geo, nullptr);
    const Converter conv(lib, *geo, *geo, Units{}, false, 0, false, HeightSystem::nn2000,
                         HeightSystem::nn1954, anchor);
    ASSERT_TRUE(conv.heights_ready(error)) << error;

    const size_t n = 100000;
    std::vector<double> lat(n), lon(n), h(n);
    std::mt19937_64 rng(24);
    std::uniform_real_distribution<double> la(59.0, 63.0), lo(6.0, 11.0), hh(0.0, 1000.0);
    for (size_t i = 0; i < n; ++i) lat[i] = la(rng), lon[i] = lo(rng), h[i] = hh(rng);
    std::vector<double> x1(n), y1(n), h1(n), x4(n), y4(n), h4(n);
    std::vector<int16_t> s1(n), s4(n);
    conv.convert(n, lat.data(), lon.data(), h.data(), x1.data(), y1.data(), h1.data(), nullptr,
                 s1.data(), 1);

    std::atomic<bool> done{false};
    std::thread other([&] {
        const std::string egm = std::string(KFORM_SOURCE_DIR) + "/data/egm96_norge.bin";
        for (int k = 0; !done.load(); ++k) {
            const HeightSystem a = k % 2 ? HeightSystem::nn1954 : HeightSystem::nn2000;
            const Converter c(lib, *geo, *geo, Units{}, false, 0, false, a, HeightSystem::none,
                              anchor);
            Outcome o;
            c.convert(60.0, 10.0, 100.0, o);
            const int16_t len = static_cast<int16_t>(egm.size());
            int16_t st = 0;
            lib.InitVanta(egm.c_str(), &len, &st);
        }
    });
    for (int round = 0; round < 3; ++round) {
        conv.convert(n, lat.data(), lon.data(), h.data(), x4.data(), y4.data(), h4.data(), nullptr,
                     s4.data(), 4);
        EXPECT_EQ(std::memcmp(h1.data(), h4.data(), n * sizeof(double)), 0);
        EXPECT_EQ(s1, s4);
    }
    done = true;
    other.join();
}

}  // namespace
