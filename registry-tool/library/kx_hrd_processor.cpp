#include "kx_hrd_processor.h"

#include <cpuid.h>

#include <cstring>

#include "kx_win.h"

namespace kx {

namespace {

bool CpuidInstructionPresent() {
#if defined(__x86_64__)
  return true;
#else
  // The instruction is there when bit 21 of the flags register can be changed.
  uint32_t before = 0;
  uint32_t after = 0;
  asm volatile(
      "pushfl\n\t"
      "pushfl\n\t"
      "popl %0\n\t"
      "movl %0, %1\n\t"
      "xorl $0x200000, %0\n\t"
      "pushl %0\n\t"
      "popfl\n\t"
      "pushfl\n\t"
      "popl %0\n\t"
      "popfl"
      : "=&r"(after), "=&r"(before)
      :
      : "cc");
  return ((before ^ after) & 0x200000) != 0;
#endif
}

// Processors before the identification instruction: a working unit comes out of initialisation
// with a clear status word and all exceptions masked.
bool FloatingPointUnitPresent() {
  uint16_t status = 0xFFFF;
  uint16_t control = 0;
  asm volatile(
      "fninit\n\t"
      "fnstsw %0\n\t"
      "fnstcw %1"
      : "=m"(status), "=m"(control));
  return status == 0 && (control & 0x103F) == 0x3F;
}

// Windows reports the SSE instructions as available only when it saves their state on a task
// switch, which is exactly when executing one does not fault.
bool SystemSavesSseState() {
  using IsProcessorFeaturePresentFn = BOOL(WINAPI*)(DWORD);
  auto present = reinterpret_cast<IsProcessorFeaturePresentFn>(
      reinterpret_cast<void*>(GetKernel32Proc("IsProcessorFeaturePresent")));
  // Systems without the export (Windows 95) predate SSE.
  return present != nullptr && present(PF_XMMI_INSTRUCTIONS_AVAILABLE);
}

const char kVendorTexts[][13] = {
    "",
    "AuthenticAMD",
    "CentaurHauls",
    "CyrixInstead",
    "GenuineIntel",
    "GenuineTMx86",
    "NexGenDriven",
    "RiseRiseRise",
    "UMC UMC UMC ",
    "Geode by NSC",
    "SiS SiS SiS ",
};

uint8_t VendorOf(const TCpuidRegisters& leaf0) {
  char text[12];
  std::memcpy(text, &leaf0.Ebx, 4);
  std::memcpy(text + 4, &leaf0.Edx, 4);
  std::memcpy(text + 8, &leaf0.Ecx, 4);
  for (uint8_t vendor = kVendorSiS; vendor >= kVendorAMD; --vendor) {
    if (std::memcmp(text, kVendorTexts[vendor], 12) == 0) return vendor;
  }
  return kVendorUnknown;
}

bool Bit(uint32_t value, int bit) {
  return ((value >> bit) & 1) != 0;
}

void DecodeSignature(TProcessorInfo& info, uint32_t signature) {
  info.Signature = signature;
  info.Stepping = signature & 0xF;
  info.BaseModel = (signature >> 4) & 0xF;
  info.BaseFamily = (signature >> 8) & 0xF;
  info.Type = (signature >> 12) & 0x3;
  info.Family = info.BaseFamily;
  if (info.BaseFamily == 15) info.Family = static_cast<uint8_t>(info.Family + ((signature >> 20) & 0xFF));
  info.Model = info.BaseModel;
  // Intel also extends the model of family 6 (every model since the Core 2 has one); AMD's family
  // 6 processors leave those bits 0.
  if (info.BaseFamily == 15 || info.BaseFamily == 6) {
    info.Model = static_cast<uint8_t>(info.Model + ((signature >> 16) & 0xF) * 16);
  }
}

void DecodeFeatures(TProcessorInfo& info, uint32_t ecx, uint32_t edx) {
  struct Flag {
    int bit;
    uint32_t feature;
  };
  static const Flag kEdx[] = {
      {0, kFeatureFPU},   {4, kFeatureTSC},  {8, kFeatureCX8},   {15, kFeatureCMOV}, {23, kFeatureMMX},
      {24, kFeatureFXSR}, {25, kFeatureSSE}, {26, kFeatureSSE2}, {28, kFeatureHTT},
  };
  static const Flag kEcx[] = {{0, kFeatureSSE3}, {9, kFeatureSSSE3}, {13, kFeatureCX16}};
  for (const Flag& f : kEdx) {
    if (Bit(edx, f.bit)) info.Features |= f.feature;
  }
  for (const Flag& f : kEcx) {
    if (Bit(ecx, f.bit)) info.Features |= f.feature;
  }
  // Intel processors before model 3 stepping 3 of the Pentium II report fast system calls that
  // they do not have. The processor type (bits 12 and 13) and the reserved bits take no part.
  if (Bit(edx, 11) && !(info.Vendor == kVendorIntel && (info.Signature & 0x0FFF0FFF) < 0x633)) {
    info.Features |= kFeatureSEP;
  }
  if (Bit(ecx, 3) && info.Vendor == kVendorIntel) info.Features |= kFeatureMonitor;
}

void DecodeExtendedFeatures(TProcessorInfo& info, uint32_t edx) {
  if (Bit(edx, 29)) info.Features |= kFeatureX64;
  if (Bit(edx, 22)) info.Features |= kFeatureMMXExt;
  if (Bit(edx, 30)) info.Features |= kFeature3DNowExt;
  if (Bit(edx, 31)) info.Features |= kFeature3DNow;
}

enum class TCacheLevel { L1Code, L1Data, L2, L3 };

struct TCacheDescriptor {
  uint8_t descriptor;
  TCacheLevel level;
  uint16_t kilobytes;
};

// The descriptors that name one cache size; 0x70, 0x80 and 0x40 depend on more and come apart.
const TCacheDescriptor kCacheDescriptors[] = {
    {0x06, TCacheLevel::L1Code, 8},  {0x08, TCacheLevel::L1Code, 16}, {0x30, TCacheLevel::L1Code, 32},
    {0x71, TCacheLevel::L1Code, 16}, {0x72, TCacheLevel::L1Code, 32}, {0x0A, TCacheLevel::L1Data, 8},
    {0x0C, TCacheLevel::L1Data, 16}, {0x2C, TCacheLevel::L1Data, 32}, {0x60, TCacheLevel::L1Data, 16},
    {0x66, TCacheLevel::L1Data, 8},  {0x67, TCacheLevel::L1Data, 16}, {0x68, TCacheLevel::L1Data, 32},
    {0x39, TCacheLevel::L2, 128},    {0x3B, TCacheLevel::L2, 128},    {0x41, TCacheLevel::L2, 128},
    {0x79, TCacheLevel::L2, 128},    {0x3C, TCacheLevel::L2, 256},    {0x42, TCacheLevel::L2, 256},
    {0x7A, TCacheLevel::L2, 256},    {0x82, TCacheLevel::L2, 256},    {0x43, TCacheLevel::L2, 512},
    {0x7B, TCacheLevel::L2, 512},    {0x7F, TCacheLevel::L2, 512},    {0x83, TCacheLevel::L2, 512},
    {0x86, TCacheLevel::L2, 512},    {0x44, TCacheLevel::L2, 1024},   {0x78, TCacheLevel::L2, 1024},
    {0x7C, TCacheLevel::L2, 1024},   {0x84, TCacheLevel::L2, 1024},   {0x87, TCacheLevel::L2, 1024},
    {0x45, TCacheLevel::L2, 2048},   {0x7D, TCacheLevel::L2, 2048},   {0x85, TCacheLevel::L2, 2048},
    {0x22, TCacheLevel::L3, 512},    {0x23, TCacheLevel::L3, 1024},   {0x25, TCacheLevel::L3, 2048},
    {0x29, TCacheLevel::L3, 4096},
};

uint16_t& CacheSize(TProcessorInfo& info, TCacheLevel level) {
  switch (level) {
    case TCacheLevel::L1Code:
      return info.L1CodeCache;
    case TCacheLevel::L1Data:
      return info.L1DataCache;
    case TCacheLevel::L2:
      return info.L2Cache;
    case TCacheLevel::L3:
      break;
  }
  return info.L3Cache;
}

// A later descriptor overwrites what an earlier one set.
void ApplyCacheDescriptor(TProcessorInfo& info, uint8_t descriptor) {
  // Cyrix and National Semiconductor use 0x70 and 0x80 for caches of their own.
  const bool cyrixOrNsc = info.Vendor == kVendorCyrix || info.Vendor == kVendorNSC;
  if (descriptor == 0x70) {
    if (!cyrixOrNsc) info.L1CodeCache = 12;
  } else if (descriptor == 0x80) {
    if (cyrixOrNsc) info.L1CodeCache = info.L1DataCache = 8;
  } else if (descriptor == 0x40) {
    // "No level-3 cache" when a level-2 cache was named.
    if (info.L2Cache != 0) info.L3Cache = 0;
  } else {
    for (const TCacheDescriptor& d : kCacheDescriptors) {
      if (d.descriptor == descriptor) CacheSize(info, d.level) = d.kilobytes;
    }
  }
}

// Leaf 2: the lowest byte of the first reading says how many readings there are; each reading
// holds 15 descriptor bytes, lowest byte first.
void DecodeCacheDescriptors(TProcessorInfo& info, const TProcessorProbe& probe) {
  TCpuidRegisters r = probe.Cpuid(2);
  const int readings = r.Eax & 0xFF;
  for (int reading = 0; reading < readings; ++reading) {
    if (reading > 0) r = probe.Cpuid(2);
    for (int shift = 8; shift < 32; shift += 8) ApplyCacheDescriptor(info, static_cast<uint8_t>(r.Eax >> shift));
    for (uint32_t value : {r.Ebx, r.Ecx, r.Edx}) {
      for (int shift = 0; shift < 32; shift += 8) ApplyCacheDescriptor(info, static_cast<uint8_t>(value >> shift));
    }
  }
}

void DecodeExtendedCaches(TProcessorInfo& info, const TProcessorProbe& probe) {
  if (info.Vendor != kVendorCyrix && info.Vendor != kVendorIntel) {
    const TCpuidRegisters l1 = probe.Cpuid(0x80000005);
    info.L1CodeCache = static_cast<uint16_t>(l1.Edx >> 24);
    info.L1DataCache = static_cast<uint16_t>(l1.Ecx >> 24);
  }
  const TCpuidRegisters l2 = probe.Cpuid(0x80000006);
  if (info.Vendor == kVendorAMD && (info.Signature & 0xFFF) == 0x630) {
    // The first Duron reports its 64 KB wrongly.
    info.L2Cache = 64;
  } else if (info.Vendor == kVendorCentaur && info.Family == 6 && (info.Model == 7 || info.Model == 8)) {
    info.L2Cache = static_cast<uint16_t>(l2.Ecx >> 24);
  } else {
    info.L2Cache = static_cast<uint16_t>(l2.Ecx >> 16);
  }
}

struct TProcessorState {
  bool initialized = false;
  TProcessorInfo info;
  uint8_t processorClass = 0;
  SYSTEM_INFO systemInfo{};
};

TProcessorState& State() {
  static TProcessorState state;
  return state;
}

}  // namespace

TProcessorProbe HardwareProcessorProbe() {
  TProcessorProbe probe;
  probe.HasCpuid = CpuidInstructionPresent;
  probe.Cpuid = [](uint32_t leaf) {
    TCpuidRegisters r;
    __cpuid_count(leaf, 0, r.Eax, r.Ebx, r.Ecx, r.Edx);
    return r;
  };
  probe.FloatingPointUnitWorks = FloatingPointUnitPresent;
  probe.SseStateSupported = SystemSavesSseState;
  return probe;
}

TProcessorInfo IdentifyProcessor(const TProcessorProbe& probe) {
  TProcessorInfo info;
  if (!probe.HasCpuid()) {
    if (probe.FloatingPointUnitWorks()) info.Features |= kFeatureFPU;
    return info;
  }
  const TCpuidRegisters leaf0 = probe.Cpuid(0);
  const uint32_t highestLeaf = leaf0.Eax;
  info.Vendor = VendorOf(leaf0);
  if (highestLeaf >= 1) {
    const TCpuidRegisters leaf1 = probe.Cpuid(1);
    DecodeSignature(info, leaf1.Eax);
    DecodeFeatures(info, leaf1.Ecx, leaf1.Edx);
  }
  if (highestLeaf >= 2) DecodeCacheDescriptors(info, probe);
  const uint32_t highestExtendedLeaf = probe.Cpuid(0x80000000).Eax;
  if (highestExtendedLeaf >= 0x80000001) DecodeExtendedFeatures(info, probe.Cpuid(0x80000001).Edx);
  if ((info.Features & kFeatureSSE) != 0 && !probe.SseStateSupported()) {
    info.Features &= ~(kFeatureSSE | kFeatureSSE2 | kFeatureSSE3);
  }
  if (highestExtendedLeaf >= 0x80000006) DecodeExtendedCaches(info, probe);
  return info;
}

uint8_t ProcessorClassOf(const TProcessorInfo& info) {
  const auto has = [&](uint32_t feature) { return (info.Features & feature) != 0; };
  const uint8_t basic = has(kFeatureFPU) && has(kFeatureCMOV) && has(kFeatureMMX) ? 1 : 0;
  if (info.Vendor == kVendorAMD) {
    if (info.Family == 6) return has(kFeatureSSE) ? 8 : 7;
    if (info.Family == 15) return has(kFeatureSSE3) ? 10 : 9;
  }
  if (info.Vendor == kVendorIntel) {
    if (info.Family == 6) {
      if (info.Model == 9 || info.Model == 13) return 3;
      if (info.Model >= 7) return 2;
    }
    if (info.Family == 15) return has(kFeatureX64) ? 6 : (has(kFeatureSSE3) ? 5 : 4);
  }
  return basic;
}

void InitializeProcessor() {
  TProcessorState& state = State();
  if (state.initialized) return;
  state.initialized = true;
  try {
    state.systemInfo = ReadNativeSystemInfo();
    state.info = IdentifyProcessor(HardwareProcessorProbe());
    state.processorClass = ProcessorClassOf(state.info);
  } catch (...) {
    // Nothing reads the identification; the program starts without it.
  }
}

void FinalizeProcessor() {}

const TProcessorInfo& ProcessorInfo() {
  return State().info;
}

uint8_t ProcessorClass() {
  return State().processorClass;
}

const SYSTEM_INFO& ProcessorSystemInfo() {
  return State().systemInfo;
}

}  // namespace kx
