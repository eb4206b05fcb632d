// Threads: a mix of conversions (every export that converts, the municipal
// formula in both directions, heights through the geoid model, the geoid
// lookup itself and calls that fail) run on four threads at once gives, call
// for call, the bits the same calls give one after another; and so it does
// while another thread switches the extra points on and off, every result
// then being that of the data set alone or that of the data set with the
// extra points, never a mixture. Each build is run.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "library_loader.h"

namespace fs = std::filesystem;

namespace {

constexpr double kSec = 3600.0;
constexpr double kRad = 57.29577951308232;
constexpr int kThreads = 4;

struct Exports {
    kform_SosiTrans_fn sosi = nullptr;
    kform_SosiTrans2_fn sosi2 = nullptr;
    kform_GeoTrans_fn geo = nullptr;
    kform_GeoTrans2_fn geo2 = nullptr;
    kform_InitVanta_fn init_vanta = nullptr;
    kform_EkstrapktOn_fn on = nullptr;
    kform_EkstrapktOff_fn off = nullptr;
    kform_finomr_fn finomr = nullptr;
    kform_finomr2_fn finomr2 = nullptr;
    kform_gdec_fn gdec = nullptr;
};

enum class Kind { Sosi, Sosi2, Geo, Geo2, Gdec };

// One call: which export, the systems and the input.
struct Job {
    Kind kind;
    int16_t from, from_zone, to, to_zone;
    double x, y, h;
};

// Everything a call writes.
struct Outcome {
    double x = -1, y = -1, h = -1;
    int32_t ret = -1, flag = -1, count = -1;
    int16_t status = -1, zone = -1;
    char ids[20 * 8];
    Outcome() { std::memset(ids, '#', sizeof ids); }
    bool operator==(const Outcome &o) const {
        return std::memcmp(&x, &o.x, sizeof x) == 0 && std::memcmp(&y, &o.y, sizeof y) == 0 &&
               std::memcmp(&h, &o.h, sizeof h) == 0 && ret == o.ret && flag == o.flag &&
               count == o.count && status == o.status && zone == o.zone &&
               std::memcmp(ids, o.ids, sizeof ids) == 0;
    }
};

std::ostream &operator<<(std::ostream &os, const Outcome &o) {
    return os << "{" << o.x << ", " << o.y << ", " << o.h << ", status " << o.status
              << ", count " << o.count << ", first id " << std::string(o.ids, 8) << "}";
}

Outcome run(const Exports &f, const Job &j) {
    Outcome o;
    double r1 = 0, r2 = 0;
    char r3[8] = {};
    o.zone = j.to_zone;
    switch (j.kind) {
        case Kind::Sosi:
            o.ret = f.sosi(&j.from, &j.x, &j.y, &j.h, &j.to, &o.x, &o.y, &o.h, &o.status);
            break;
        case Kind::Sosi2:
            o.ret = f.sosi2(&j.from, &j.x, &j.y, &j.h, &j.to, &o.x, &o.y, &o.h, &o.status, &o.flag,
                            &r1, &r2, r3, &o.count, o.ids);
            break;
        case Kind::Geo:
            f.geo(&j.from, &j.from_zone, &j.x, &j.y, &j.h, &j.to, &o.zone, &o.x, &o.y, &o.h,
                  &o.status);
            break;
        case Kind::Geo2:
            f.geo2(&j.from, &j.from_zone, &j.x, &j.y, &j.h, &j.to, &o.zone, &o.x, &o.y, &o.h,
                   &o.status, &o.flag, &r1, &r2, r3, &o.count, o.ids);
            break;
        case Kind::Gdec:
            f.gdec(&j.x, &j.y, &o.h, &o.status);
            break;
    }
    return o;
}

std::vector<Outcome> run_serially(const Exports &f, const std::vector<Job> &jobs) {
    std::vector<Outcome> out;
    out.reserve(jobs.size());
    for (const Job &j : jobs) out.push_back(run(f, j));
    return out;
}

// Runs every job on each of kThreads threads, each in its own order, and
// returns the outcomes per thread in job order.
std::vector<std::vector<Outcome>> run_on_threads(const Exports &f, const std::vector<Job> &jobs) {
    std::vector<std::vector<Outcome>> out(kThreads, std::vector<Outcome>(jobs.size()));
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            std::vector<std::size_t> order(jobs.size());
            for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
            std::shuffle(order.begin(), order.end(), std::mt19937(1234 + t));
            ++ready;
            while (ready.load() < kThreads) std::this_thread::yield();
            for (std::size_t i : order) out[t][i] = run(f, jobs[i]);
        });
    }
    for (std::thread &th : threads) th.join();
    return out;
}

class Threads : public ::testing::TestWithParam<const char *> {
protected:
    void SetUp() override {
        ASSERT_NE(lib_.handle, nullptr) << dlerror();
        f_ = Exports{lib_.get<kform_SosiTrans_fn>("_SosiTrans"),
                     lib_.get<kform_SosiTrans2_fn>("_SosiTrans2"),
                     lib_.get<kform_GeoTrans_fn>("_GeoTrans"),
                     lib_.get<kform_GeoTrans2_fn>("_GeoTrans2"),
                     lib_.get<kform_InitVanta_fn>("_InitVanta"),
                     lib_.get<kform_EkstrapktOn_fn>("_EkstrapktOn"),
                     lib_.get<kform_EkstrapktOff_fn>("_EkstrapktOff"),
                     lib_.get<kform_finomr_fn>("_finomr"),
                     lib_.get<kform_finomr2_fn>("_finomr2"),
                     lib_.get<kform_gdec_fn>("_gdec")};

        std::random_device rd;
        std::ostringstream name;
        name << "kform_threads_" << ::getpid() << "_" << rd();
        dir_ = fs::temp_directory_path() / name.str();
        fs::create_directories(dir_);
        // The trace file of the geoid lookup goes here.
        const char *tmp = std::getenv("TMPDIR");
        if (tmp) saved_tmpdir_ = tmp;
        had_tmpdir_ = tmp != nullptr;
        ::setenv("TMPDIR", dir_.c_str(), 1);

        const std::string geoid = std::string(KFORM_TEST_DIR) + "/../data/egm96_norge.bin";
        const int16_t len = static_cast<int16_t>(geoid.size());
        int16_t st = -1;
        f_.init_vanta(geoid.c_str(), &len, &st);
        ASSERT_EQ(st, 0) << geoid;

        jobs_ = make_jobs();
        write_extra_points();
    }
    void TearDown() override {
        if (f_.off) f_.off();
        if (had_tmpdir_)
            ::setenv("TMPDIR", saved_tmpdir_.c_str(), 1);
        else
            ::unsetenv("TMPDIR");
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    int16_t extra_on(int16_t mode) const {
        const std::string name = extra_.string();
        const int16_t len = static_cast<int16_t>(name.size());
        int16_t st = -1;
        f_.on(name.c_str(), &len, &mode, &st);
        return st;
    }

    // Three extra points among the build's own, each half a metre off the
    // formula's NGO1948 position so that they change the results near them.
    void write_extra_points() {
        extra_ = dir_ / "ekstra.txt";
        std::ofstream out(extra_);
        out << "Fellespunkter EUREF89 SONE 32 NGO1948 AKSE 2 P,N,E\n";
        out.precision(3);
        out << std::fixed;
        int written = 0;
        for (const Job &j : jobs_) {
            if (written == 3) break;
            if (j.kind != Kind::Sosi || j.to != 22) continue;
            const Outcome utm = run(f_, j);
            Job to_axis = j;
            to_axis.to = 2;
            const Outcome axis = run(f_, to_axis);
            if (utm.status != 0 || axis.status != 0) continue;
            ++written;
            out << "EKS" << written << ' ' << utm.x << ' ' << utm.y << ' ' << axis.x + 0.5 << ' '
                << axis.y - 0.5 << '\n';
        }
    }

    // Positions inside the build's area (NGO1948, degrees from Greenwich),
    // and the calls made from them.
    std::vector<Job> make_jobs() const {
        double lat[5], lon[5];
        int32_t result = 0, count = 0;
        const double zero = 0.0;
        f_.finomr2(&zero, &zero, &result, lat, lon, &count);
        const double lat0 = *std::min_element(lat, lat + 5), lat1 = *std::max_element(lat, lat + 5);
        const double lon0 = *std::min_element(lon, lon + 5), lon1 = *std::max_element(lon, lon + 5);
        std::mt19937 rng(42);
        std::uniform_real_distribution<double> ub(lat0, lat1), ul(lon0, lon1), uh(-20.0, 900.0);
        std::vector<Job> jobs;
        while (jobs.size() < 1200) {
            const double b = ub(rng), l = ul(rng), h = uh(rng);
            const double br = b / kRad, lr = l / kRad;
            int32_t inside = 0;
            f_.finomr(&br, &lr, &inside);
            if (inside <= 0) continue;
            // EUREF89 about where the NGO1948 position lies.
            const double eb = b + 0.00086, el = l - 0.0044;
            jobs.push_back({Kind::Sosi2, 84, 0, 2, 0, eb * kSec, el * kSec, h});    // municipal, inverse
            jobs.push_back({Kind::Sosi2, 84, 0, 32, 0, eb * kSec, el * kSec, h});   // on to ED50
            jobs.push_back({Kind::Sosi, 84, 0, 22, 0, eb * kSec, el * kSec, h});    // projection only
            jobs.push_back({Kind::Geo2, 6, 0, 8, 0, eb * kSec, el * kSec, h});      // geocentric, geoid
            jobs.push_back({Kind::Geo, 6, 0, 4, 0, eb * kSec, el * kSec, h});       // axis chosen
            jobs.push_back({Kind::Gdec, 0, 0, 0, 0, eb / kRad, el / kRad, 0});      // geoid lookup
            // From NGO1948 axis 2, as the municipal formula itself gives it.
            Job to_axis{Kind::Sosi, 84, 0, 2, 0, eb * kSec, el * kSec, h};
            const Outcome a = run(f_, to_axis);
            if (a.status == 0) {
                jobs.push_back({Kind::Sosi2, 2, 0, 22, 0, a.x, a.y, a.h});          // municipal, forward
                jobs.push_back({Kind::Geo2, 4, 2, 8, 0, a.x, a.y, a.h});            // and geocentric
            }
        }
        // Calls that fail: unknown systems, outside the area, not a number.
        jobs.push_back({Kind::Sosi2, 99, 0, 22, 0, 1, 2, 3});
        jobs.push_back({Kind::Sosi2, 84, 0, 2, 0, 70 * kSec, 25 * kSec, 0});
        jobs.push_back({Kind::Geo2, 6, 0, 8, 0, NAN, 8 * kSec, 0});
        jobs.push_back({Kind::Gdec, 0, 0, 0, 0, 10.0 / kRad, 100.0 / kRad, 0});
        return jobs;
    }

    void expect_threads_agree(const std::vector<Outcome> &serial, const char *what) const {
        const auto parallel = run_on_threads(f_, jobs_);
        for (int t = 0; t < kThreads; ++t) {
            int wrong = 0;
            for (std::size_t i = 0; i < jobs_.size() && wrong < 5; ++i)
                if (!(parallel[t][i] == serial[i])) {
                    ++wrong;
                    ADD_FAILURE() << what << ": thread " << t << ", call " << i << " gave "
                                  << parallel[t][i] << ", one after another " << serial[i];
                }
        }
    }

    KformLibrary lib_{GetParam()};
    Exports f_;
    fs::path dir_, extra_;
    std::string saved_tmpdir_;
    bool had_tmpdir_ = false;
    std::vector<Job> jobs_;
};

TEST_P(Threads, FourThreadsGiveTheBitsOfSerialCalls) {
    const std::vector<Outcome> plain = run_serially(f_, jobs_);
    // The mix exercises the municipal formula and the geoid heights.
    const auto used_points = std::count_if(plain.begin(), plain.end(),
                                           [](const Outcome &o) { return o.count > 0; });
    const auto geoid_ok = std::count_if(plain.begin(), plain.end(), [](const Outcome &o) {
        return o.status == 0 && o.h != -1 && std::fabs(o.h) > 1;
    });
    ASSERT_GT(used_points, 100);
    ASSERT_GT(geoid_ok, 100);
    expect_threads_agree(plain, "data set");

    ASSERT_EQ(extra_on(1), 0);
    const std::vector<Outcome> joined = run_serially(f_, jobs_);
    EXPECT_NE(joined, plain);
    expect_threads_agree(joined, "extra points joined");

    ASSERT_EQ(extra_on(2), 0);
    const std::vector<Outcome> alone = run_serially(f_, jobs_);
    expect_threads_agree(alone, "extra points alone");

    f_.off();
    expect_threads_agree(plain, "extra points off again");
}

TEST_P(Threads, SwitchingExtraPointsMidRunGivesOneWorkingSetPerCall) {
    const std::vector<Outcome> plain = run_serially(f_, jobs_);
    ASSERT_EQ(extra_on(1), 0);
    const std::vector<Outcome> joined = run_serially(f_, jobs_);
    f_.off();

    std::atomic<bool> done{false};
    std::thread switcher([&] {
        for (int k = 0; !done.load(); ++k) {
            if (k % 2 == 0)
                extra_on(1);
            else
                f_.off();
            std::this_thread::yield();
        }
    });
    const auto parallel = run_on_threads(f_, jobs_);
    done = true;
    switcher.join();
    for (int t = 0; t < kThreads; ++t) {
        int wrong = 0;
        for (std::size_t i = 0; i < jobs_.size() && wrong < 5; ++i)
            if (!(parallel[t][i] == plain[i]) && !(parallel[t][i] == joined[i])) {
                ++wrong;
                ADD_FAILURE() << "thread " << t << ", call " << i << " gave " << parallel[t][i]
                              << "; data set alone " << plain[i] << ", with extra points "
                              << joined[i];
            }
    }
}

// The geoid model kept in memory: while another thread names one model and
// then another, and replaces the file under one of the names, every lookup
// and geocentric conversion gives the result of one of the models whole.
TEST_P(Threads, SwitchingGeoidModelMidRunGivesOneModelPerCall) {
    const std::string egm = std::string(KFORM_TEST_DIR) + "/../data/egm96_norge.bin";
    const std::string href = (dir_ / "href.bin").string();
    fs::copy_file(std::string(KFORM_TEST_DIR) + "/../data/href2018b_nn2000.bin", href);
    const auto name = [&](const std::string &path) {
        const int16_t len = static_cast<int16_t>(path.size());
        int16_t st = -1;
        f_.init_vanta(path.c_str(), &len, &st);
        return st;
    };
    ASSERT_EQ(name(href), 0);
    const std::vector<Outcome> with_href = run_serially(f_, jobs_);
    ASSERT_EQ(name(egm), 0);
    const std::vector<Outcome> with_egm = run_serially(f_, jobs_);

    std::atomic<bool> done{false};
    std::thread switcher([&] {
        for (int k = 0; !done.load(); ++k) {
            if (k % 3 == 2) {
                // The same file again under the same name: a new file to the lookups.
                const fs::path next = dir_ / "href.next";
                fs::copy_file(href, next, fs::copy_options::overwrite_existing);
                fs::rename(next, href);
            } else {
                name(k % 3 == 0 ? href : egm);
            }
            std::this_thread::yield();
        }
    });
    const auto parallel = run_on_threads(f_, jobs_);
    done = true;
    switcher.join();
    name(egm);
    for (int t = 0; t < kThreads; ++t) {
        int wrong = 0;
        for (std::size_t i = 0; i < jobs_.size() && wrong < 5; ++i)
            if (!(parallel[t][i] == with_href[i]) && !(parallel[t][i] == with_egm[i])) {
                ++wrong;
                ADD_FAILURE() << "thread " << t << ", call " << i << " gave " << parallel[t][i]
                              << "; with HREF2018B " << with_href[i] << ", with EGM96 "
                              << with_egm[i];
            }
    }
}

TEST_P(Threads, TraceFileHoldsOneWholeInterpolation) {
    const fs::path trace = dir_ / "testfil";
    std::vector<Job> lookups;
    for (const Job &j : jobs_)
        if (j.kind == Kind::Gdec) lookups.push_back(j);
    // The traces the lookups write one after another.
    std::set<std::string> whole;
    for (const Job &j : lookups) {
        run(f_, j);
        std::ifstream in(trace, std::ios::binary);
        whole.insert(std::string(std::istreambuf_iterator<char>(in), {}));
    }
    if (!fs::exists(trace)) return;  // this build writes no trace file
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            for (const Job &j : lookups) run(f_, j);
        });
    for (std::thread &th : threads) th.join();
    std::ifstream in(trace, std::ios::binary);
    EXPECT_EQ(whole.count(std::string(std::istreambuf_iterator<char>(in), {})), 1u);
}

INSTANTIATE_TEST_SUITE_P(Builds, Threads, ::testing::ValuesIn(kBuilds),
                         [](const auto &info) { return std::string(info.param); });

}  // namespace
