// Which instructions the trial division of the small-number search uses.
#pragma once

namespace primi {

// Plain C++ that runs on any processor, or 512-bit vectors (x86-64 with
// AVX-512 F, DQ, BW and VL, and FMA).
enum class KernelPath { kPortable, kAvx512 };

// Whether this machine can run the path.
bool kernelPathAvailable(KernelPath path);

}  // namespace primi
