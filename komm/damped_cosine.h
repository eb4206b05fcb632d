// damped_cosine.h - the covariance function of the prediction evaluated for
// many arguments at once: c * exp(-t) * cos(t), four arguments side by side
// with polynomial exponential and cosine instead of the library calls. The
// values agree with the library calls to a few units in the last place.
#pragma once

// Marks a routine built twice, for the processors of the x86-64-v3 level
// (AVX2 and FMA: the compiler may fuse products and sums, so the results
// differ from the other build's in the last bits) and for any other; the
// dynamic loader picks one when the library is loaded. Not in sanitizer
// builds: the loader runs the chooser before the sanitizer runtime is ready.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__linux__) && \
    !defined(__SANITIZE_THREAD__) && !defined(__SANITIZE_ADDRESS__)
#define KFORM_VECTOR_CLONES __attribute__((target_clones("arch=x86-64-v3", "default")))
#else
#define KFORM_VECTOR_CLONES
#endif

namespace kform {

// For the distances from one position (x0, y0) to the positions (x[i],
// y[i]) times factor: out[i] = scale * exp(-t) * cos(t) with
// t = sqrt((x0 - x[i])^2 + (y0 - y[i])^2) * factor, the square root
// correctly rounded as std::sqrt gives it, for i < n. Arguments above 700
// are taken as 700 (the exponential is then far below anything the
// prediction can see). x, y and out hold n rounded up to a multiple of 4
// elements: the extra positions must be finite as well, and the extra
// results are overwritten.
void damped_cosines_from(double scale, double factor, double x0, double y0, const double *x,
                         const double *y, double *out, int n);

}  // namespace kform
