// Processor identification and the native system information, gathered at program start.
// Nothing in the programs reads them.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>

namespace kx {

// Vendor numbers: the place of the vendor text of identification leaf 0 in this list; 0 for a
// text that is not in it.
enum : uint8_t {
  kVendorUnknown = 0,
  kVendorAMD = 1,        // "AuthenticAMD"
  kVendorCentaur = 2,    // "CentaurHauls"
  kVendorCyrix = 3,      // "CyrixInstead"
  kVendorIntel = 4,      // "GenuineIntel"
  kVendorTransmeta = 5,  // "GenuineTMx86"
  kVendorNexGen = 6,     // "NexGenDriven"
  kVendorRise = 7,       // "RiseRiseRise"
  kVendorUMC = 8,        // "UMC UMC UMC "
  kVendorNSC = 9,        // "Geode by NSC"
  kVendorSiS = 10,       // "SiS SiS SiS "
};

// Feature flags of TProcessorInfo::Features.
enum : uint32_t {
  kFeatureFPU = 0x1,
  kFeatureTSC = 0x2,
  kFeatureCX8 = 0x4,
  kFeatureSEP = 0x8,
  kFeatureCMOV = 0x10,
  kFeatureMMX = 0x20,
  kFeatureFXSR = 0x40,
  kFeatureSSE = 0x80,
  kFeatureSSE2 = 0x100,
  kFeatureSSE3 = 0x200,
  kFeatureMonitor = 0x400,
  kFeatureCX16 = 0x800,
  kFeatureX64 = 0x1000,
  kFeatureMMXExt = 0x2000,
  kFeature3DNowExt = 0x4000,
  kFeature3DNow = 0x8000,
  kFeatureHTT = 0x10000,
  kFeatureSSSE3 = 0x40000,
};

struct TProcessorInfo {
  uint8_t Vendor = kVendorUnknown;
  uint32_t Signature = 0;  // the first register of leaf 1
  uint8_t Type = 0;
  uint8_t Family = 0;  // with the extended family added for base family 15
  uint8_t BaseFamily = 0;
  uint8_t Model = 0;  // with the extended model added for base families 6 and 15
  uint8_t BaseModel = 0;
  uint8_t Stepping = 0;
  // Kilobytes; 0 when no size was found.
  uint16_t L1CodeCache = 0;
  uint16_t L1DataCache = 0;
  uint16_t L2Cache = 0;
  uint16_t L3Cache = 0;
  uint32_t Features = 0;
};

struct TCpuidRegisters {
  uint32_t Eax = 0, Ebx = 0, Ecx = 0, Edx = 0;
};

// What the identification asks of the processor and the system; tests describe processors of
// their own with it.
struct TProcessorProbe {
  std::function<bool()> HasCpuid;
  std::function<TCpuidRegisters(uint32_t leaf)> Cpuid;
  // Only asked without the identification instruction.
  std::function<bool()> FloatingPointUnitWorks;
  // Whether the system saves the SSE state; asked when the processor reports SSE.
  std::function<bool()> SseStateSupported;
};

// The probe of the processor the program runs on.
TProcessorProbe HardwareProcessorProbe();

TProcessorInfo IdentifyProcessor(const TProcessorProbe& probe);
// 0 to 10: 1 for a processor with floating point, conditional moves and MMX, refined for the
// AMD and Intel families 6 and 15.
uint8_t ProcessorClassOf(const TProcessorInfo& info);

// Reads the native system information and identifies this processor; once, however often it is
// called. Errors are swallowed and the start goes on.
void InitializeProcessor();
void FinalizeProcessor();
// Zero until InitializeProcessor has run.
const TProcessorInfo& ProcessorInfo();
uint8_t ProcessorClass();
const SYSTEM_INFO& ProcessorSystemInfo();

}  // namespace kx
