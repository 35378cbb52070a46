// The information record as the host reads it: its bytes, its blocks and
// their heap, the version it reports, and its release.
#include "../../tools/probes/HeapProbe.h"
#include "PluginTest.h"
#include "Recorders.h"

#include <cstring>
#include <set>

namespace {

// Follows the string pointer stored at the offset and turns it into a HostString, so a test can
// compare it with expected text.
HostString StringAt(const void* record, size_t offset) {
    return At<const HostChar*>(record, offset);
}
const void* BlockAt(const void* record, size_t offset) { return At<const void*>(record, offset); }
const void* Commands(const void* record) { return BlockAt(record, Record.commands); }
// Entries sit one after another in the commands block, entrySize bytes apart; entry 1 starts
// entrySize bytes after entry 0.
const void* Entry(const void* record, int i) {
    return static_cast<const unsigned char*>(Commands(record)) + Record.entrySize * i;
}

// The eight blocks of a record, in the order of its layout.
std::vector<const void*> Blocks(const void* record) {
    // The heap tests pick blocks by index: 0 to 3 are reached from the record itself, and 4 to 7
    // are the entry strings.
    return {record,
            BlockAt(record, Record.name),
            BlockAt(record, Record.fileName),
            Commands(record),
            BlockAt(Entry(record, 0), Record.entryName),
            BlockAt(Entry(record, 0), Record.entryCaption),
            BlockAt(Entry(record, 1), Record.entryName),
            BlockAt(Entry(record, 1), Record.entryCaption)};
}

// "タイトルを変更(&T)": code page 932 for a 32-bit host, UTF-16 for a 64-bit one.
const std::string CaptionCp932 = "\x83\x5E\x83\x43\x83\x67\x83\x8B\x82\xF0\x95\xCF\x8D\x58(&T)";
// Tests compare the caption through ToHost, so the same check works for a host of either character
// width.
HostString Caption() { return ToHost(CaptionCp932); }
#ifdef _WIN64
// The UTF-16 comparison below only makes sense where a host character is two bytes.
static_assert(sizeof(HostChar) == 2);
const std::wstring CaptionUtf16 = L"\u30BF\u30A4\u30C8\u30EB\u3092\u5909\u66F4(&T)";
#endif

class PluginInfoTest : public PluginTest {
protected:
    // The plugin library is expected to sit in the test program's directory.
    std::string DllPath() const { return ProgramDirectory() + "NuperoForTTB.dll"; }
};

TEST_F(PluginInfoTest, ExportsExactlyTheSixEntryPoints) {
    const ExportList exports = ListExports(plugin.module);
    // A set ignores order; the function count below then rules out any further export, named or
    // not.
    const std::set<std::string> found(exports.names.begin(), exports.names.end());
    EXPECT_EQ(found, (std::set<std::string>{"TTBEvent_Init", "TTBEvent_Unload", "TTBEvent_Execute",
                                            "TTBEvent_WindowsHook", "TTBEvent_InitPluginInfo",
                                            "TTBEvent_FreePluginInfo"}));
    EXPECT_EQ(exports.functionCount, 6u);
    EXPECT_EQ(exports.library, "NuperoForTTB.dll");
}

TEST_F(PluginInfoTest, RecordHoldsEveryFieldAtItsOffset) {
    const HostString path = ToHost(DllPath());
    PluginInfo* info = plugin.InitPluginInfo(path.c_str());
    ASSERT_NE(info, nullptr);

    // The record's leading 16-bit word and hostWordB both read zero.
    EXPECT_EQ(At<uint16_t>(info, 0), 0);
    EXPECT_EQ(StringAt(info, Record.name), ToHost("Nupero for TTBase"));
    EXPECT_EQ(StringAt(info, Record.fileName), path);
    // The text equals the path passed in but sits at another address, so the plugin keeps its own
    // copy.
    EXPECT_NE(BlockAt(info, Record.fileName), path.c_str()) << "a copy, not the host's buffer";
    EXPECT_EQ(At<uint16_t>(info, Record.hostWordB), 0);
    EXPECT_EQ(At<uint32_t>(info, Record.versionMS), 0x10002u);
    EXPECT_EQ(At<uint32_t>(info, Record.versionLS), 0x10009u);
    EXPECT_EQ(At<int32_t>(info, Record.commandCount), 2);

    const struct {
        const char* name;
        std::string caption;
        uint32_t values[6];  // CommandId and the five host values
    } expected[] = {
        {"Command1", "Nupero(&T)", {0, 0, 0xFFFFFFFF, 5, 0, 0}},
        {"Command2", CaptionCp932, {1, 0, 0xFFFFFFFF, 4, 0, 0}},
    };
    // For each entry the name, the caption and six 32-bit values are read, starting at
    // entryCommandId and 4 bytes apart.
    for (int i = 0; i < 2; ++i) {
        const void* entry = Entry(info, i);
        EXPECT_EQ(StringAt(entry, Record.entryName), ToHost(expected[i].name));
        EXPECT_EQ(StringAt(entry, Record.entryCaption), ToHost(expected[i].caption));
        for (int v = 0; v < 6; ++v)
            EXPECT_EQ(At<uint32_t>(entry, Record.entryCommandId + 4 * v), expected[i].values[v]);
    }
    // Its length as the host counts it: in bytes, 12 double-byte characters
    // and "(&T)"; in UTF-16, 7 characters and "(&T)".
    const HostString caption = StringAt(Entry(info, 1), Record.entryCaption);
#ifdef _WIN64
    EXPECT_EQ(caption, CaptionUtf16);
    // 7 characters plus "(&T)" make 11 UTF-16 units.
    EXPECT_EQ(caption.size(), 11u);
#else
    // Seven double-byte characters take 14 bytes, and "(&T)" brings the total to 18.
    EXPECT_EQ(caption.size(), 18u);
#endif
    plugin.FreePluginInfo(info);
}

TEST_F(PluginInfoTest, EveryBlockIsExactlyItsSizeInThePluginsOwnHeap) {
    PluginInfo* info = plugin.InitPluginInfo(ToHost("C:\\Host\\Plugins\\NuperoForTTB.dll").c_str());
    ASSERT_NE(info, nullptr);
    // The 64-bit sizes count two bytes per character with a terminator: the 17-character name
    // takes 36, the 32-character path 66, "Command1" 18, the 10-character caption 22, and the
    // 11-unit caption 24. Each entry is 40 bytes.
    const std::vector<const void*> blocks = Blocks(info);
    // The record, "Nupero for TTBase", the file name (32 characters), the
    // two entries, "Command1", "Nupero(&T)", "Command2" and the caption.
#ifdef _WIN64
    const SIZE_T sizes[] = {44, 36, 66, 80, 18, 22, 18, 24};
#else
    // Here a character is one byte: 17 + 1 = 18 for the name, 32 + 1 = 33 for the path, 9 for
    // "Command1", 11 for the first caption and 18 + 1 = 19 for the second. Each entry is 32 bytes.
    const SIZE_T sizes[] = {32, 18, 33, 64, 9, 11, 9, 19};
#endif

    HANDLE heap = OwningHeap(info);
    ASSERT_NE(heap, nullptr);
    // The record lives in a heap of the plugin's own, not in the process heap.
    EXPECT_NE(heap, GetProcessHeap());
    for (size_t i = 0; i < blocks.size(); ++i) {
        EXPECT_EQ(OwningHeap(blocks[i]), heap) << "block " << i;
        // HeapSize gives a block's requested size, so each block must be allocated with exactly
        // its length.
        EXPECT_EQ(HeapSize(heap, 0, blocks[i]), sizes[i]) << "block " << i;
    }
    plugin.FreePluginInfo(info);
}

struct VersionCase {
    const char* what;
    std::string fileName;
    DWORD ms, ls;
};

TEST_F(PluginInfoTest, VersionComesFromTheNamedFile) {
    // Another versioned file reports its own version, read here independently.
    char system[MAX_PATH];
    // The expected version of another file is read here through the version API, apart from the
    // plugin.
    GetSystemDirectoryA(system, MAX_PATH);
    const std::string other = std::string(system) + "\\user32.dll";
    DWORD handle = 0;
    // GetFileVersionInfoSizeA returns zero for a file without a version resource, which would
    // leave the block empty.
    std::vector<char> block(GetFileVersionInfoSizeA(other.c_str(), &handle));
    ASSERT_FALSE(block.empty());
    GetFileVersionInfoA(other.c_str(), handle, static_cast<DWORD>(block.size()), block.data());
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    // "\\" asks for the root VS_FIXEDFILEINFO, which holds the packed file version.
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&fixed), &length));

    // A file of plain text, which has no version resource.
    const std::string unversioned = dir.Write("plain.dll", "not a program");
    const VersionCase cases[] = {
        {"own file", DllPath(), 0x10002, 0x10009},
        {"another file", other, fixed->dwFileVersionMS, fixed->dwFileVersionLS},
        {"missing file", dir.path() + "missing.dll", 0, 0},
        {"no version resource", unversioned, 0, 0},
        {"empty name", "", 0, 0},
    };
    for (const VersionCase& c : cases) {
        PluginInfo* info = plugin.InitPluginInfo(ToHost(c.fileName).c_str());
        ASSERT_NE(info, nullptr) << c.what;
        EXPECT_EQ(At<uint32_t>(info, Record.versionMS), c.ms) << c.what;
        EXPECT_EQ(At<uint32_t>(info, Record.versionLS), c.ls) << c.what;
        // The rest of the record is complete whatever the version.
        const HostString fileName = ToHost(c.fileName);
        EXPECT_EQ(StringAt(info, Record.fileName), fileName) << c.what;
        // The file-name block is exactly one terminator longer than the name, so for the empty
        // name it is one HostChar.
        EXPECT_EQ(HeapSize(OwningHeap(info), 0, BlockAt(info, Record.fileName)),
                  (fileName.size() + 1) * sizeof(HostChar))
            << c.what;
        EXPECT_EQ(At<int32_t>(info, Record.commandCount), 2) << c.what;
        EXPECT_EQ(StringAt(Entry(info, 1), Record.entryCaption), Caption()) << c.what;
        plugin.FreePluginInfo(info);
    }
}

TEST_F(PluginInfoTest, NullNameIsTreatedAsEmptyAndNullRecordIsIgnored) {
    PluginInfo* info = plugin.InitPluginInfo(nullptr);
    ASSERT_NE(info, nullptr);
    // A null name gives an empty file name and version zero, like the empty name.
    EXPECT_EQ(StringAt(info, Record.fileName), HostString());
    EXPECT_EQ(At<uint32_t>(info, Record.versionMS), 0u);
    plugin.FreePluginInfo(info);
    // Freeing a null record only has to return.
    plugin.FreePluginInfo(nullptr);
}

TEST_F(PluginInfoTest, RecordsShareNoBlockAndFreeingOneLeavesTheOtherWhole) {
    PluginInfo* first = plugin.InitPluginInfo(ToHost("first.dll").c_str());
    PluginInfo* second = plugin.InitPluginInfo(ToHost("second.dll").c_str());
    ASSERT_TRUE(first && second);
    const std::vector<const void*> a = Blocks(first), b = Blocks(second);
    std::set<const void*> all(a.begin(), a.end());
    all.insert(b.begin(), b.end());
    // Eight blocks per record, and 16 distinct addresses mean no block is shared between the two
    // records.
    EXPECT_EQ(all.size(), 16u);

    HANDLE heap = OwningHeap(first);
    plugin.FreePluginInfo(first);
    // The blocks still in use in the heap after only the first record has been freed.
    const std::set<const void*> busy = BusyBlocks(heap);
    for (const void* block : a) EXPECT_EQ(busy.count(block), 0u);
    for (const void* block : b) EXPECT_EQ(busy.count(block), 1u);
    EXPECT_EQ(StringAt(second, Record.fileName), ToHost("second.dll"));
    // The second record still reads in full after the first is freed.
    EXPECT_EQ(StringAt(Entry(second, 1), Record.entryCaption), Caption());
    plugin.FreePluginInfo(second);
}

// A heap may keep blocks for itself: after a few thousand allocations of one
// size it switches to a low-fragmentation front end, as Windows' heaps do by
// default, which holds a few blocks of its own from then on. What the plugin
// leaves behind shows as growth between two counts taken once that has
// happened: any block left per cycle would add thousands.
TEST_F(PluginInfoTest, BuildAndFreeCyclesLeaveTheHeapInASteadyState) {
    // The first record is built only to find the plugin's heap, and it is freed at once.
    PluginInfo* probe = plugin.InitPluginInfo(ToHost(DllPath()).c_str());
    HANDLE heap = OwningHeap(probe);
    plugin.FreePluginInfo(probe);
    auto cycles = [&](int count) {
        for (int i = 0; i < count; ++i)
            plugin.FreePluginInfo(plugin.InitPluginInfo(ToHost(DllPath()).c_str()));
        return BusyBlocks(heap).size();
    };
    // 5000 cycles go past the point where the front end switches on; the count after them is the
    // baseline.
    const size_t settled = cycles(5000);
    // Another 5000 cycles must leave exactly that count, since one block left per cycle would add
    // 5000.
    EXPECT_EQ(cycles(5000), settled);
}

TEST_F(PluginInfoTest, RecordWithCountZeroKeepsItsEntryStrings) {
    PluginInfo* info = plugin.InitPluginInfo(ToHost("zero.dll").c_str());
    ASSERT_NE(info, nullptr);
    const std::vector<const void*> blocks = Blocks(info);
    HANDLE heap = OwningHeap(info);
    int32_t zero = 0;
    // Writes zero over the command count in the record before handing it back.
    std::memcpy(reinterpret_cast<unsigned char*>(info) + Record.commandCount, &zero, 4);
    plugin.FreePluginInfo(info);

    const std::set<const void*> busy = BusyBlocks(heap);
    // The four blocks reached from the record itself are freed; the four entry strings, which are
    // reached through a count that now reads zero, stay allocated.
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(busy.count(blocks[i]), 0u) << "block " << i;
    for (size_t i = 4; i < 8; ++i) EXPECT_EQ(busy.count(blocks[i]), 1u) << "block " << i;
    // The caption left behind is still whole.
    EXPECT_EQ(HostString(static_cast<const HostChar*>(blocks[7])), Caption());
}

TEST_F(PluginInfoTest, InitAfterInitPluginInfoReadsTheSettingsBesideItsOwnName) {
    TempDirectory other;
    // The settings in the other directory say StartMode=1, and the test's own settings say 0.
    other.Write("NuperoForTTB.ini", "[OPTION]\nStartMode=1\n");
    WriteSettings("[OPTION]\nStartMode=0\n");
    // A record built for a path in the other directory must not decide which settings Init reads
    // later.
    plugin.FreePluginInfo(plugin.InitPluginInfo(ToHost(other.path() + "NuperoForTTB.dll").c_str()));
    plugin.Init(PluginPath().c_str(), 1);
    // 0 is the result expected from the settings beside PluginPath.
    EXPECT_EQ(LastMenuFlags(), 0);
}

TEST_F(PluginInfoTest, ExhaustedMemoryAnywhereReleasesWhatWasTakenAndReturnsNull) {
    const HostString path = ToHost(DllPath());
    PluginInfo* probe = plugin.InitPluginInfo(path.c_str());
    HANDLE heap = OwningHeap(probe);
    plugin.FreePluginInfo(probe);
    // Makes heap allocations of the plugin module fail on demand; FailAt picks which allocation
    // fails.
    HeapAllocFailure failure(plugin.module, 0);
    // The plugin's own copy of the name lives on the process heap: it is
    // counted with the same name in place before and after.
    auto restoreName = [&] {
        // Runs a build that is expected to succeed, which puts the plugin's copy of the name back
        // before anything is counted.
        failure.FailAt(0);
        plugin.FreePluginInfo(plugin.InitPluginInfo(path.c_str()));
    };
    restoreName();
    const std::set<const void*> before = BusyBlocks(heap);
    const size_t processBefore = BusyBlocks(GetProcessHeap()).size();

    int allocations = 0;
    // Counting upward, the build is repeated so that each of its allocations in turn is the one
    // that fails.
    for (int failAt = 1;; ++failAt) {
        failure.FailAt(failAt);
        PluginInfo* info = plugin.InitPluginInfo(path.c_str());
        // Fewer calls than the number chosen to fail means no allocation failed, so the build must
        // succeed and the loop ends.
        if (failure.Calls() < failAt) {  // every allocation has had its turn
            EXPECT_NE(info, nullptr);
            plugin.FreePluginInfo(info);
            break;
        }
        allocations = failAt;
        // The record's eight blocks, the copy of the name and the version
        // block: without any of them there is no true answer to give.
        EXPECT_EQ(info, nullptr) << "failing allocation " << failAt;
        if (info) plugin.FreePluginInfo(info);
        // The plugin's heap must be back to exactly the blocks it held before the failed build.
        EXPECT_EQ(BusyBlocks(heap), before) << "failing allocation " << failAt;
        // The failed build may have dropped the name's copy, so it is rebuilt before the process
        // heap is counted.
        restoreName();
        EXPECT_EQ(BusyBlocks(GetProcessHeap()).size(), processBefore)
            << "failing allocation " << failAt;
    }
    // Ten allocations in all: the eight blocks, the name's copy and the version block.
    EXPECT_EQ(allocations, 10) << "the eight blocks, the name's copy and the version block";
}

// Called with a zero-length buffer, GetProcessHeaps returns the number of heaps in the process.
size_t HeapCount() { return GetProcessHeaps(0, nullptr); }

// A host that reloads its plugins: every load builds and hands back records,
// initialises, unloads and frees the library.
void ReloadCycle(const HostString& path, PluginInfo** keep = nullptr) {
    // A fresh LoadedPlugin each cycle, so every heap the library made must be accounted for when
    // the cycle ends.
    LoadedPlugin plugin;
    // One record is built and freed at once, and a second is built and kept until after Unload.
    plugin.FreePluginInfo(plugin.InitPluginInfo(path.c_str()));
    PluginInfo* info = plugin.InitPluginInfo(path.c_str());
    plugin.Init(path.c_str(), WideIdentifier);
    plugin.Unload();
    // With keep, the second record is handed out still allocated, after Unload.
    if (keep) {
        *keep = info;
    } else {
        plugin.FreePluginInfo(info);
    }
}

TEST(RecordHeap, ReloadsWithEveryRecordHandedBackLeaveNoHeapBehind) {
    const HostString path = ToHost(ProgramDirectory() + "NuperoForTTB.dll");
    // The first cycle takes up one-time allocations so that they do not count against the 50
    // reloads.
    ReloadCycle(path);  // the process's own first-use allocations
    const size_t before = HeapCount();
    for (int i = 0; i < 50; ++i) ReloadCycle(path);
    // 50 reloads must leave the number of heaps unchanged.
    EXPECT_EQ(HeapCount(), before);
}

TEST(RecordHeap, ARecordTheHostStillHoldsOutlivesTheLibrary) {
    const HostString path = ToHost(ProgramDirectory() + "NuperoForTTB.dll");
    ReloadCycle(path);
    const size_t before = HeapCount();
    PluginInfo* kept = nullptr;
    ReloadCycle(path, &kept);
    ASSERT_NE(kept, nullptr);
    // The host may read it after the unload: the heap stays, whole.
    EXPECT_EQ(HeapCount(), before + 1);
    EXPECT_EQ(StringAt(kept, Record.name), ToHost("Nupero for TTBase"));
    EXPECT_EQ(StringAt(Entry(kept, 1), Record.entryCaption), Caption());
    // Given a null block, HeapValidate checks the whole heap.
    EXPECT_TRUE(HeapValidate(OwningHeap(kept), 0, nullptr));
}

TEST(VersionResource, CarriesEveryValue) {
    const std::string path = ProgramDirectory() + "NuperoForTTB.dll";
    DWORD handle = 0;
    std::vector<char> block(
        GetFileVersionInfoSizeW(std::wstring(path.begin(), path.end()).c_str(), &handle));
    ASSERT_FALSE(block.empty());
    ASSERT_TRUE(GetFileVersionInfoW(std::wstring(path.begin(), path.end()).c_str(), handle,
                                    static_cast<DWORD>(block.size()), block.data()));
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    // 0xFEEF04BD is the signature the version API defines for the fixed file information.
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(fixed->dwFileVersionMS, 0x10002u);
    EXPECT_EQ(fixed->dwFileVersionLS, 0x10009u);
    EXPECT_EQ(fixed->dwProductVersionMS, 0x10002u);
    EXPECT_EQ(fixed->dwProductVersionLS, 0x10009u);
    // 0x3F is the standard file-flags mask; 4 is VOS__WINDOWS32 and 2 is VFT_DLL.
    EXPECT_EQ(fixed->dwFileFlagsMask, 0x3Fu);
    EXPECT_EQ(fixed->dwFileFlags, 0u);
    EXPECT_EQ(fixed->dwFileOS, 4u);
    EXPECT_EQ(fixed->dwFileType, 2u);
    EXPECT_EQ(fixed->dwFileSubtype, 0u);
    EXPECT_EQ(fixed->dwFileDateMS, 0u);
    EXPECT_EQ(fixed->dwFileDateLS, 0u);

    WORD* translation = nullptr;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation",
                               reinterpret_cast<void**>(&translation), &length));
    // One translation: two WORDs, 4 bytes.
    ASSERT_EQ(length, 4u);
    EXPECT_EQ(translation[0], 0x0411);
    // 0x0411 is the Japanese language ID, and 932 is 0x3A4, so the string table key below is
    // "041103A4".
    EXPECT_EQ(translation[1], 932);

    const std::wstring product = L"\u300CNupero\u300DTTBase\u7528\u30D7\u30E9\u30B0\u30A4\u30F3";
    const struct {
        const wchar_t* key;
        std::wstring value;
    } strings[] = {
        {L"FileDescription", product},
        {L"ProductName", product},
        {L"LegalTrademarks", product},
        {L"FileVersion", L"1.2.1.9"},
        {L"ProductVersion", L"V1"},
        {L"InternalName", L"NuperoForTTB.dll"},
        {L"OriginalFilename", L"NuperoForTTB.dll"},
        {L"Comments", L""},
    };
    // Each key must exist under that table and hold exactly its value, "Comments" holding an empty
    // string.
    for (const auto& s : strings) {
        wchar_t* value = nullptr;
        const std::wstring query = std::wstring(L"\\StringFileInfo\\041103A4\\") + s.key;
        ASSERT_TRUE(
            VerQueryValueW(block.data(), query.c_str(), reinterpret_cast<void**>(&value), &length))
            << "missing " << std::string(query.begin(), query.end());
        EXPECT_EQ(std::wstring(value), s.value);
    }
    // These two keys only have to contain the searched text somewhere in their value.
    for (const wchar_t* key : {L"CompanyName", L"LegalCopyright"}) {
        wchar_t* value = nullptr;
        const std::wstring query = std::wstring(L"\\StringFileInfo\\041103A4\\") + key;
        ASSERT_TRUE(
            VerQueryValueW(block.data(), query.c_str(), reinterpret_cast<void**>(&value), &length));
        EXPECT_NE(std::wstring(value).find(L"NuperoForTTB project"), std::wstring::npos);
    }
}

}  // namespace
