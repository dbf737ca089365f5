#include "common/task_records.h"

#include <gtest/gtest.h>

#include "common/text.h"
#include "tests/unit/support/support.h"

namespace vantrel {
namespace {

const std::string kHashText(40, 'A');

// Also reads the bytes back, whole and cut short.
template <typename Record>
void ExpectBytes(const Record& record, const std::string& digits) {
    const Bytes expected = test::Hex(digits);
    ByteBuffer written;
    record.Write(written);
    EXPECT_EQ(ToHex(written.View()), ToHex(expected));

    written.Append(ByteSpan(expected).first(expected.size() - 1));
    const std::vector<Record> read = ReadRecords<Record>(written.View());
    ASSERT_EQ(read.size(), 1U);
    ByteBuffer again;
    read[0].Write(again);
    EXPECT_EQ(ToHex(again.View()), ToHex(expected));
}

TEST(TaskRecords, HaveTheirFixedLayouts) {
    const InfoHash hash = *HexToHash(kHashText);
    const std::string hashDigits = ToHex(AsBytes(kHashText));
    const TaskSummary task{hash, 1000, 0x100000002,      3,    4,   5, 6, 7, 8, 9, 10, TASK_STATE_PAUSED,
                           11,   12,   TASK_KIND_UPLOAD, true, 300, 3};
    const std::string common =
        hashDigits +
        "000003E8 0000000100000002 0000000000000003 00000004 00000005 00000006 00000007"
        "08090A 02 0B0C 03 01 012C";

    ExpectBytes(TaskStatusRecord{task, 0x11223344, "a|b"}, common + "03 11223344 617C6200");
    ExpectBytes(TaskRecord{task, "a|"}, common + "00 01 02 617C00");
    ExpectBytes(PeerStatusRecord{{}, 1, 2, 3, 4, {{192, 168, 1, 20}, 5200}, 5, 6},
                std::string(40, '0') + "00000001 00000002 00000003 00000004 1401A8C0 5014 05 06");
    ExpectBytes(FileStatusRecord{1, 2, 3, "a"}, "00000001 00000002 0003 00 6100");
    ExpectBytes(ExportLinkRecord{1, 2, hash, "a"}, "00000001 00000002" + hashDigits + "000000 6100");
}

}  // namespace
}  // namespace vantrel
