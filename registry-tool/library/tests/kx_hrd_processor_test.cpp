/*
 * Checks processor identification against scripted CPUID answers and against the real processor.
 * FakeProcessor keeps a list of register readings for each leaf and hands out a TProcessorProbe
 * whose lambdas answer from those lists, so kx::IdentifyProcessor sees only what a test planted.
 * The same probe also answers whether CPUID exists, whether the floating-point unit works and
 * whether SSE state is saved. ProcessorClassOf is tested on identified results and on hand-filled
 * TProcessorInfo values. The last test compares the library with the __cpuid intrinsic and checks
 * that InitializeProcessor leaves the same results in the global accessors.
 */
#include "kx_hrd_processor.h"

#include <cpuid.h>
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

using kx::TCpuidRegisters;
using kx::TProcessorInfo;

// A processor described by its identification leaves. A leaf read more often than it has
// readings repeats its last one; a leaf it lacks reads as zeros.
struct FakeProcessor {
  // Answer of the probe's HasCpuid; when false, the tests expect that no leaf is read at all.
  bool hasCpuid = true;
  bool fpuWorks = true;
  // Answer of SseStateSupported; false makes identification drop SSE, SSE2 and SSE3 while keeping
  // FXSR.
  bool sseState = true;
  std::map<uint32_t, std::vector<TCpuidRegisters>> leaves;
  // Counts reads per leaf. Leaves 0 and 0x80000000 always have a reading, so an empty map proves
  // that Cpuid was never called.
  std::map<uint32_t, size_t> reads;

  // The vendor needs at least 12 characters, stored four each into EBX, EDX and ECX in the order
  // the instruction returns them. EAX of leaf 0 holds the highest standard leaf, and EAX of leaf
  // 0x80000000 holds the highest extended leaf, 0 by default.
  FakeProcessor(const char* vendor, uint32_t highestLeaf, uint32_t highestExtendedLeaf = 0) {
    TCpuidRegisters leaf0;
    leaf0.Eax = highestLeaf;
    std::memcpy(&leaf0.Ebx, vendor, 4);
    std::memcpy(&leaf0.Edx, vendor + 4, 4);
    std::memcpy(&leaf0.Ecx, vendor + 8, 4);
    leaves[0] = {leaf0};
    leaves[0x80000000] = {{highestExtendedLeaf, 0, 0, 0}};
  }
  // Appends one more reading: two calls for leaf 2 give two successive answers. Returns the
  // processor so that calls can chain.
  FakeProcessor& Leaf(uint32_t leaf, uint32_t eax, uint32_t ebx, uint32_t ecx, uint32_t edx) {
    leaves[leaf].push_back({eax, ebx, ecx, edx});
    return *this;
  }

  // The lambdas capture this, so the FakeProcessor must outlive the probe, and flags changed after
  // Probe() is called still take effect.
  kx::TProcessorProbe Probe() {
    kx::TProcessorProbe probe;
    probe.HasCpuid = [this] { return hasCpuid; };
    probe.Cpuid = [this](uint32_t leaf) {
      auto found = leaves.find(leaf);
      // An unknown leaf answers all zeros and is not counted in reads.
      if (found == leaves.end() || found->second.empty()) return TCpuidRegisters{};
      size_t& n = reads[leaf];
      // The index clamps to the last reading: with two readings, the third and later reads repeat
      // the second.
      const TCpuidRegisters r = found->second[std::min(n, found->second.size() - 1)];
      ++n;
      return r;
    };
    probe.FloatingPointUnitWorks = [this] { return fpuWorks; };
    probe.SseStateSupported = [this] { return sseState; };
    return probe;
  }
  // Each call builds a new probe, but reads keeps counting across calls.
  TProcessorInfo Identify() { return kx::IdentifyProcessor(Probe()); }
};

// Leaf 1 EDX bits.
constexpr uint32_t kFpu = 1u << 0, kTsc = 1u << 4, kCx8 = 1u << 8, kSep = 1u << 11, kCmov = 1u << 15, kMmx = 1u << 23,
                   kFxsr = 1u << 24, kSse = 1u << 25, kSse2 = 1u << 26, kHtt = 1u << 28;
constexpr uint32_t kP6Edx = kFpu | kTsc | kCx8 | kSep | kCmov | kMmx;

// Signature 0x672 splits into stepping 2 (bits 0-3), model 7 (bits 4-7), family 6 (bits 8-11) and
// type 0 (bits 12-13). Without extended fields, the full and base values match. Highest leaf 3
// allows leaf 2, whose EAX low byte 0x01 asks for one reading.
TEST(IdentifyProcessor, PentiumIIIWithLeaf2Caches) {
  FakeProcessor p("GenuineIntel", 3);
  p.Leaf(1, 0x672, 0, 0, 0x0387FBFF);
  // One reading: L2 512 KB (0x43), L1 code 16 KB (0x08), L1 data 16 KB (0x0C) among others.
  p.Leaf(2, 0x03020101, 0, 0, 0x0C040843);
  const TProcessorInfo info = p.Identify();
  EXPECT_EQ(info.Vendor, kx::kVendorIntel);
  EXPECT_EQ(info.Signature, 0x672u);
  EXPECT_EQ(info.Family, 6);
  EXPECT_EQ(info.BaseFamily, 6);
  EXPECT_EQ(info.Model, 7);
  EXPECT_EQ(info.BaseModel, 7);
  EXPECT_EQ(info.Stepping, 2);
  EXPECT_EQ(info.Type, 0);
  EXPECT_EQ(info.L1CodeCache, 16);
  EXPECT_EQ(info.L1DataCache, 16);
  EXPECT_EQ(info.L2Cache, 512);
  EXPECT_EQ(info.L3Cache, 0);
  EXPECT_EQ(info.Features, 0xFFu);
  // Intel family 6 model 7 is class 2, the same as the matching row of the class table test.
  EXPECT_EQ(kx::ProcessorClassOf(info), 2);
}

// SEP stays for the other vendor and for Intel signatures 0x633 and 0xF29. The type field is
// masked first, so 0x1632 is judged as 0x632, which, like 0x619, loses SEP.
TEST(IdentifyProcessor, FastSystemCallsOfEarlyIntelProcessorsAreNotCounted) {
  struct Case {
    const char* vendor;
    uint32_t signature;
    bool sep;
  } cases[] = {
      {"GenuineIntel", 0x619, false},   // Pentium Pro
      {"GenuineIntel", 0x1632, false},  // the type bits do not count
      {"GenuineIntel", 0x633, true},   {"GenuineIntel", 0xF29, true}, {"AuthenticAMD", 0x619, true},
  };
  for (const Case& c : cases) {
    FakeProcessor p(c.vendor, 1);
    p.Leaf(1, c.signature, 0, 0, kSep);
    EXPECT_EQ((p.Identify().Features & kx::kFeatureSEP) != 0, c.sep) << c.vendor << " " << std::hex << c.signature;
  }
}

TEST(IdentifyProcessor, FeatureBitsOfAllThreeLeaves) {
  FakeProcessor intel("GenuineIntel", 1, 0x80000001);
  // ECX: SSE3, MONITOR, SSSE3, CX16.
  intel.Leaf(1, 0x6F6, 0, (1u << 0) | (1u << 3) | (1u << 9) | (1u << 13), kP6Edx | kFxsr | kSse | kSse2 | kHtt);
  // Extended EDX bit 29 alone yields feature bit 0x1000, as the expectation below shows.
  intel.Leaf(0x80000001, 0, 0, 0, (1u << 29));
  EXPECT_EQ(intel.Identify().Features, 0x1u | 0x2 | 0x4 | 0x8 | 0x10 | 0x20 | 0x40 | 0x80 | 0x100 | 0x200 | 0x400 |
                                           0x800 | 0x1000 | 0x10000 | 0x40000);

  // MONITOR counts for Intel only; the extended leaf brings the AMD extensions.
  FakeProcessor amd("AuthenticAMD", 1, 0x80000001);
  // Leaf 1 gives only FPU (0x1); ECX bit 3 adds nothing for this vendor.
  amd.Leaf(1, 0x20F32, 0, (1u << 3), kFpu);
  // Extended EDX bits 22, 29, 30 and 31 together add 0x1000, 0x2000, 0x4000 and 0x8000.
  amd.Leaf(0x80000001, 0, 0, 0, (1u << 22) | (1u << 29) | (1u << 30) | (1u << 31));
  EXPECT_EQ(amd.Identify().Features, 0x1u | 0x1000 | 0x2000 | 0x4000 | 0x8000);

  // Without the extended leaf 0x80000001 its register is not read.
  FakeProcessor old("GenuineIntel", 1, 0x80000000);
  old.Leaf(1, 0x652, 0, 0, kFpu);
  old.Leaf(0x80000001, 0, 0, 0, (1u << 29));
  EXPECT_EQ(old.Identify().Features, 0x1u);
}

// Signature 0x20FB1 gives stepping 1, base model 0xB, base family 0xF and extended model 2. Base
// family 15 takes the extended model, so Model is 0x2B, and extended family 0 leaves Family at 15.
TEST(IdentifyProcessor, Athlon64WithExtendedFamilyModelAndCacheLeaves) {
  FakeProcessor p("AuthenticAMD", 1, 0x80000018);
  p.Leaf(1, 0x00020FB1, 0, 1u << 0, kP6Edx | kFxsr | kSse | kSse2);
  p.Leaf(0x80000001, 0, 0, 0, (1u << 22) | (1u << 29) | (1u << 30) | (1u << 31));
  // The top bytes of leaf 0x80000005 give level-1 sizes in KB: ECX 0x40 is 64 KB of data, EDX 0x80
  // is 128 KB of code.
  p.Leaf(0x80000005, 0, 0, 0x40020140, 0x80020140);
  // ECX bits 16-31 of leaf 0x80000006 give the level-2 size: 0x0200 is 512 KB.
  p.Leaf(0x80000006, 0, 0, 0x02008140, 0);
  const TProcessorInfo info = p.Identify();
  EXPECT_EQ(info.Vendor, kx::kVendorAMD);
  EXPECT_EQ(info.BaseFamily, 15);
  EXPECT_EQ(info.Family, 15);
  EXPECT_EQ(info.BaseModel, 0xB);
  EXPECT_EQ(info.Model, 0x2B);
  EXPECT_EQ(info.Stepping, 1);
  EXPECT_EQ(info.L1DataCache, 64);
  EXPECT_EQ(info.L1CodeCache, 128);
  EXPECT_EQ(info.L2Cache, 512);
  // ECX bit 0 of leaf 1 gives SSE3, which puts this family 15 model 0x2B at class 10.
  EXPECT_EQ(kx::ProcessorClassOf(info), 10);
}

// Family adds the extended family (bits 20-27) only to base family 15, and the extended model
// (bits 16-19) becomes Model's high digit for families 6 and 15. For example, 0x00A20F10 gives 15
// + 0xA = 25 and model 0x21; 0x00100500 keeps family 5 and model 0.
TEST(IdentifyProcessor, ExtendedFamilyAndModel) {
  struct Case {
    uint32_t signature;
    int family, model;
  } cases[] = {
      {0x00800F11, 23, 1},                              // extended family of a base family 15
      {0x00A20F10, 25, 0x21},                           // both extensions
      {0x00F00F00, 15 + 15, 0}, {0x000306A9, 6, 0x3A},  // family 6 has an extended model too
      {0x00100500, 5, 0},                               // and other families have neither
  };
  for (const Case& c : cases) {
    FakeProcessor p("AuthenticAMD", 1);
    p.Leaf(1, c.signature, 0, 0, 0);
    const TProcessorInfo info = p.Identify();
    EXPECT_EQ(info.Family, c.family) << std::hex << c.signature;
    EXPECT_EQ(info.Model, c.model) << std::hex << c.signature;
  }
}

TEST(IdentifyProcessor, VendorSpecificLevel2Sizes) {
  // The first Duron reports its level-2 cache wrongly: 64 KB whatever the leaf says.
  FakeProcessor duron("AuthenticAMD", 1, 0x80000006);
  // 0x630 is family 6 model 3. The top half of ECX, 0x0001, would read as 1 KB, yet 64 is
  // expected.
  duron.Leaf(1, 0x630, 0, 0, 0);
  duron.Leaf(0x80000006, 0, 0, 0x00018140, 0);
  EXPECT_EQ(duron.Identify().L2Cache, 64);

  // VIA C3 family 6 models 7 and 8 give the size in the top byte only.
  FakeProcessor c3("CentaurHauls", 1, 0x80000006);
  // 0x678 is family 6 model 7. Its top byte 0x40 gives 64 KB, where the usual top 16 bits would
  // read 0x4080.
  c3.Leaf(1, 0x678, 0, 0, 0);
  c3.Leaf(0x80000006, 0, 0, 0x40804020, 0);
  EXPECT_EQ(c3.Identify().L2Cache, 0x40);
  FakeProcessor nehemiah("CentaurHauls", 1, 0x80000006);
  // Model 9 falls outside that case: the usual top 16 bits, 0x0040, give the same 64 KB.
  nehemiah.Leaf(1, 0x698, 0, 0, 0);
  nehemiah.Leaf(0x80000006, 0, 0, 0x00404020, 0);
  EXPECT_EQ(nehemiah.Identify().L2Cache, 0x40);

  // Intel takes the level-2 size of leaf 0x80000006 over leaf 2's, and never reads 0x80000005.
  FakeProcessor intel("GenuineIntel", 2, 0x80000008);
  intel.Leaf(1, 0x6F6, 0, 0, 0);
  // After the count byte 0x01 come descriptors 0x30 and 0x2C, which between them give the 32 KB
  // level-1 sizes; EDX carries 0x43.
  intel.Leaf(2, 0x01 | (0x30u << 8) | (0x2Cu << 16), 0, 0, 0x43);
  intel.Leaf(0x80000005, 0, 0, 0xFF000000, 0xFF000000);
  // The top half 0x1000 is 4096 KB and replaces the size from descriptor 0x43.
  intel.Leaf(0x80000006, 0, 0, 0x10008040, 0);
  const TProcessorInfo info = intel.Identify();
  EXPECT_EQ(info.L2Cache, 0x1000);
  EXPECT_EQ(info.L1CodeCache, 32);
  EXPECT_EQ(info.L1DataCache, 32);
}

TEST(IdentifyProcessor, CacheDescriptorsOfSeveralReadingsAndVendors) {
  // Two readings: the second overwrites the level-2 size, and 0x40 then clears level 3.
  FakeProcessor twice("GenuineIntel", 2);
  twice.Leaf(1, 0x6F6, 0, 0, 0);
  twice.Leaf(2, 0x00224302, 0, 0, 0);
  // Leaf 2 is read twice, as the first reading's count byte 0x02 asks; this reading carries 0x45
  // in EAX and 0x40 in EBX.
  twice.Leaf(2, 0x00004502, 0x40, 0, 0);
  TProcessorInfo info = twice.Identify();
  EXPECT_EQ(info.L2Cache, 2048);
  EXPECT_EQ(info.L3Cache, 0);

  // 0x40 before any level-2 size leaves level 3 alone.
  FakeProcessor first("GenuineIntel", 2);
  first.Leaf(1, 0x6F6, 0, 0, 0);
  first.Leaf(2, 0x00402901, 0, 0, 0);
  EXPECT_EQ(first.Identify().L3Cache, 4096);

  // A register's bytes count from the lowest; the first register's lowest byte is the count.
  FakeProcessor order("GenuineIntel", 2);
  order.Leaf(1, 0x6F6, 0, 0, 0);
  order.Leaf(2, 0x01, 0x7D0000, 0x79, 0);
  EXPECT_EQ(order.Identify().L2Cache, 128);

  // 0x70 and 0x80 mean other caches on Cyrix and NSC processors.
  struct Case {
    const char* vendor;
    uint16_t code, data;
  } cases[] = {{"GenuineIntel", 12, 0}, {"CyrixInstead", 8, 8}, {"Geode by NSC", 8, 8}};
  for (const Case& c : cases) {
    FakeProcessor p(c.vendor, 2);
    p.Leaf(1, 0x540, 0, 0, 0);
    p.Leaf(2, 0x00807001, 0, 0, 0);
    info = p.Identify();
    EXPECT_EQ(info.L1CodeCache, c.code) << c.vendor;
    EXPECT_EQ(info.L1DataCache, c.data) << c.vendor;
  }
}

TEST(IdentifyProcessor, AnUnknownVendorStillGetsSignatureFeaturesAndCaches) {
  FakeProcessor p("VirtualCPU!!", 1, 0x80000006);
  p.Leaf(1, 0x00050654, 0, 0, kP6Edx);
  // These extended leaves are read as for AMD: ECX top byte 0x20 is 32 KB of data, EDX 0x40 is 64
  // KB of code, and the top half 0x0100 of ECX in 0x80000006 is 256 KB.
  p.Leaf(0x80000005, 0, 0, 0x20000000, 0x40000000);
  p.Leaf(0x80000006, 0, 0, 0x01000000, 0);
  const TProcessorInfo info = p.Identify();
  EXPECT_EQ(info.Vendor, kx::kVendorUnknown);
  EXPECT_EQ(info.Signature, 0x00050654u);
  EXPECT_EQ(info.Features & kx::kFeatureMMX, kx::kFeatureMMX);
  EXPECT_EQ(info.L1DataCache, 32);
  EXPECT_EQ(info.L1CodeCache, 64);
  EXPECT_EQ(info.L2Cache, 256);
  // An unknown vendor with FPU, CMOV and MMX, all three in kP6Edx, is class 1.
  EXPECT_EQ(kx::ProcessorClassOf(info), 1);
}

TEST(IdentifyProcessor, EveryVendorOfTheTable) {
  const char* const vendors[] = {"AuthenticAMD", "CentaurHauls", "CyrixInstead", "GenuineIntel", "GenuineTMx86",
                                 "NexGenDriven", "RiseRiseRise", "UMC UMC UMC ", "Geode by NSC", "SiS SiS SiS "};
  for (int i = 0; i < 10; ++i) {
    FakeProcessor p(vendors[i], 0);
    // Vendor codes follow the order of this array, starting at 1.
    EXPECT_EQ(p.Identify().Vendor, i + 1) << vendors[i];
  }
  // Only leaf 0 exists: no signature is read.
  FakeProcessor p("GenuineIntel", 0);
  p.Leaf(1, 0x672, 0, 0, kFpu);
  EXPECT_EQ(p.Identify().Signature, 0u);
  // Features are 0 as well, although fpuWorks is true: with CPUID present and leaf 1 unread, the
  // working FPU is not counted.
  EXPECT_EQ(p.Identify().Features, 0u);
}

TEST(IdentifyProcessor, WithoutTheIdentificationInstructionOnlyTheFloatingPointUnitCounts) {
  FakeProcessor p("GenuineIntel", 1);
  p.Leaf(1, 0x672, 0, 0, kP6Edx);
  // Set after the leaves are planted; the probe reads the flag at call time.
  p.hasCpuid = false;
  TProcessorInfo info = p.Identify();
  // Only the FPU bit, taken from FloatingPointUnitWorks, because leaf 1 is never read.
  EXPECT_EQ(info.Features, kx::kFeatureFPU);
  EXPECT_EQ(info.Vendor, kx::kVendorUnknown);
  EXPECT_EQ(info.Signature, 0u);
  EXPECT_EQ(kx::ProcessorClassOf(info), 0);
  EXPECT_TRUE(p.reads.empty());
  p.fpuWorks = false;
  EXPECT_EQ(p.Identify().Features, 0u);
}

TEST(IdentifyProcessor, SseIsDroppedWhenTheSystemDoesNotSaveItsState) {
  FakeProcessor p("AuthenticAMD", 1);
  p.Leaf(1, 0x681, 0, 1u << 0, kP6Edx | kFxsr | kSse | kSse2);
  p.sseState = false;
  const TProcessorInfo info = p.Identify();
  EXPECT_EQ(info.Features & (kx::kFeatureSSE | kx::kFeatureSSE2 | kx::kFeatureSSE3), 0u);
  EXPECT_EQ(info.Features & kx::kFeatureFXSR, kx::kFeatureFXSR);
  // Without SSE, this family 6 AMD processor is class 7, as the table's no-feature model 4 row is.
  EXPECT_EQ(kx::ProcessorClassOf(info), 7);
}

// Outside the vendor-specific ranges, the class is 1 when FPU, CMOV and MMX are all set and 0
// otherwise, as the unknown, Cyrix, AMD family 5 and 23 and Intel model 5 rows show. Some rows
// ignore features: Intel family 6 model 7 with none is still 2, and model 9 is 3.
TEST(ProcessorClassOf, VendorsFamiliesModelsAndFeatures) {
  constexpr uint32_t basic = kx::kFeatureFPU | kx::kFeatureCMOV | kx::kFeatureMMX;
  struct Case {
    uint8_t vendor, family, model;
    uint32_t features;
    int expected;
  } cases[] = {
      {kx::kVendorUnknown, 6, 7, basic, 1},
      {kx::kVendorUnknown, 6, 7, basic & ~kx::kFeatureMMX, 0},
      {kx::kVendorCyrix, 6, 2, basic, 1},
      {kx::kVendorAMD, 6, 4, 0, 7},
      {kx::kVendorAMD, 6, 6, kx::kFeatureSSE, 8},
      {kx::kVendorAMD, 15, 4, basic, 9},
      {kx::kVendorAMD, 15, 0x2B, kx::kFeatureSSE3, 10},
      {kx::kVendorAMD, 23, 1, basic, 1},
      {kx::kVendorAMD, 5, 8, basic, 1},
      {kx::kVendorIntel, 6, 5, basic, 1},
      {kx::kVendorIntel, 6, 5, 0, 0},
      {kx::kVendorIntel, 6, 7, 0, 2},
      {kx::kVendorIntel, 6, 8, basic, 2},
      {kx::kVendorIntel, 6, 9, 0, 3},
      {kx::kVendorIntel, 6, 13, basic, 3},
      {kx::kVendorIntel, 6, 0x3D, basic, 2},
      {kx::kVendorIntel, 15, 2, basic, 4},
      {kx::kVendorIntel, 15, 3, kx::kFeatureSSE3, 5},
      {kx::kVendorIntel, 15, 4, kx::kFeatureSSE3 | kx::kFeatureX64, 6},
      {kx::kVendorIntel, 5, 4, basic, 1},
  };
  for (const Case& c : cases) {
    // Only the fields set below vary between cases; the others keep TProcessorInfo's defaults.
    TProcessorInfo info;
    info.Vendor = c.vendor;
    info.Family = c.family;
    info.Model = c.model;
    info.Features = c.features;
    EXPECT_EQ(kx::ProcessorClassOf(info), c.expected)
        << int(c.vendor) << " family " << int(c.family) << " model " << int(c.model);
  }
}

// The processor the tests run on, seen through the instruction directly.
TEST(IdentifyProcessor, ThisProcessor) {
  unsigned a = 0, b = 0, c = 0, d = 0;
  // Leaf 0 returns the vendor in EBX, EDX and ECX; the zeroed 13th byte ends the string.
  __cpuid(0, a, b, c, d);
  char vendor[13] = {};
  std::memcpy(vendor, &b, 4);
  std::memcpy(vendor + 4, &d, 4);
  std::memcpy(vendor + 8, &c, 4);
  __cpuid(1, a, b, c, d);
  const uint32_t signature = a;

  const kx::TProcessorProbe probe = kx::HardwareProcessorProbe();
  EXPECT_TRUE(probe.HasCpuid());
  EXPECT_TRUE(probe.FloatingPointUnitWorks());
  EXPECT_TRUE(probe.SseStateSupported());
  const TProcessorInfo info = kx::IdentifyProcessor(probe);
  // Only these two vendors are checked; on any other processor the vendor field goes unchecked.
  if (std::string(vendor) == "GenuineIntel") {
    EXPECT_EQ(info.Vendor, kx::kVendorIntel);
  } else if (std::string(vendor) == "AuthenticAMD") {
    EXPECT_EQ(info.Vendor, kx::kVendorAMD);
  }
  EXPECT_EQ(info.Signature, signature);
  // Every x86_64 processor has these.
  const uint32_t x64Baseline = kx::kFeatureFPU | kx::kFeatureTSC | kx::kFeatureCX8 | kx::kFeatureCMOV |
                               kx::kFeatureMMX | kx::kFeatureFXSR | kx::kFeatureSSE | kx::kFeatureSSE2 |
                               kx::kFeatureX64;
  EXPECT_EQ(info.Features & x64Baseline, x64Baseline);

  // After InitializeProcessor, the global accessors must report the same signature, features and
  // class as the direct call.
  kx::InitializeProcessor();
  EXPECT_EQ(kx::ProcessorInfo().Signature, signature);
  EXPECT_EQ(kx::ProcessorInfo().Features, info.Features);
  EXPECT_EQ(kx::ProcessorClass(), kx::ProcessorClassOf(info));
  EXPECT_EQ(kx::ProcessorSystemInfo().wProcessorArchitecture, PROCESSOR_ARCHITECTURE_AMD64);
  EXPECT_GT(kx::ProcessorSystemInfo().dwNumberOfProcessors, 0u);
}

}  // namespace
