// A printer's answer to one of the served model's commands: the first byte picks the command,
// the rest is the answer. The pack's reply forms are matched and every named element of the
// matched form is read. The matched form written out again and matched anew must give back
// the same element values.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "CommandVO.h"
#include "FuzzCheck.h"
#include "PrclCommandSetK53.h"
#include "PrclDefineObject.h"

namespace {

using PRCL::Bytes;
using PRCL::PrclArray;
using PRCL::PrclByte;
using PRCL::PrclLength;
using PRCL::ReplyDefine;
using PRCL::ReplyResult;

enum class Kind { Byte, Array, Length };

// One named element of a command's OK forms, as the sequences read it.
struct Field {
    const char* name;
    Kind kind;
};
using Fields = std::vector<Field>;

Bytes ValueOf(const ReplyDefine& form, const Field& field) {
    switch (field.kind) {
        case Kind::Byte:
            return Bytes{form.GetObj(PrclByte(field.name)).value()};
        case Kind::Array:
            return form.Get(PrclArray(field.name));
        case Kind::Length: {
            const PrclLength* length = boost::any_cast<PrclLength>(&form.GetAnyObj(field.name));
            FUZZ_CHECK(length != nullptr);
            return length->value();
        }
    }
    return Bytes();
}

template <class Pack>
void CheckAnswer(Pack pack, const printerIO::CommandVO& answer, const Fields& fields) {
    const ReplyResult result = pack.Parse(answer);
    const ReplyDefine* matched = pack.ResultParams();
    if (result == ReplyResult::NOT_DEFINED || result == ReplyResult::FAILED) {
        FUZZ_CHECK(pack.ResultCode() == ReplyResult::FAILED);
        FUZZ_CHECK(result == ReplyResult::NOT_DEFINED || matched == nullptr);
        return;
    }
    FUZZ_CHECK(matched != nullptr);
    FUZZ_CHECK(matched->Result() == result);
    FUZZ_CHECK(matched->MatchedElements() <= matched->ElementCount());
    if (result != ReplyResult::OK) {
        return;
    }
    std::vector<Bytes> values;
    for (const Field& field : fields) {
        values.push_back(ValueOf(*matched, field));
    }

    // The raw form keeps the length elements as they were read.
    const printerIO::CommandVO again(matched->CreateRawBinary(), printerIO::CommandVO::Reply,
                                     printerIO::CommandVO::plain);
    ReplyDefine reread(*matched);
    FUZZ_CHECK(reread.Parse(again));
    // Written out, the form holds at least every element the answer reached.
    FUZZ_CHECK(reread.MatchedElements() >= matched->MatchedElements());
    for (std::size_t i = 0; i < fields.size(); ++i) {
        FUZZ_CHECK(ValueOf(reread, fields[i]) == values[i]);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    static PRCL::PrclCommandSpec spec;
    // The answer's vector is exactly as long as its bytes, so an over-read is seen.
    const printerIO::CommandVO answer(std::vector<uint8_t>(data + 1, data + size),
                                      printerIO::CommandVO::Reply, printerIO::CommandVO::plain);
    switch (data[0] % 12) {
        case 0:
            CheckAnswer(spec.ECHO(), answer, {{"reply-chr-str", Kind::Array}});
            break;
        case 1:
            CheckAnswer(spec.CH04(), answer, {});
            break;
        case 2:
            CheckAnswer(spec.di(), answer,
                        {{"commands", Kind::Array},
                         {"model", Kind::Array},
                         {"Model Name", Kind::Array},
                         {"cid", Kind::Array},
                         {"rid", Kind::Array},
                         {"dds", Kind::Array}});
            break;
        case 3:
            CheckAnswer(spec.vi(), answer, {{"firmwareversion", Kind::Array}});
            break;
        case 4:
            CheckAnswer(spec.ex001B_00(), answer, {});
            break;
        case 5:
            CheckAnswer(spec.ex011B_00(), answer,
                        {{"mm1", Kind::Byte},
                         {"mm2", Kind::Byte},
                         {"mm3", Kind::Byte},
                         {"nL", Kind::Byte},
                         {"nH", Kind::Byte},
                         {"replyField", Kind::Array}});
            break;
        case 6:
            CheckAnswer(spec.ex011B_C0(), answer,
                        {{"nLnH", Kind::Array}, {"replyField", Kind::Array}});
            break;
        case 7:
            CheckAnswer(spec.ex001E(), answer, {});
            break;
        case 8:
            CheckAnswer(spec.ex0140(), answer, {{"d0", Kind::Byte}, {"d", Kind::Array}});
            break;
        case 9:
            CheckAnswer(spec.ex0136_10(), answer,
                        {{"m1", Kind::Byte},
                         {"s1-4", Kind::Array},
                         {"o1-4", Kind::Array},
                         {"ndLndH", Kind::Array},
                         {"d", Kind::Array}});
            break;
        case 10:
            CheckAnswer(spec.ti(), answer, {});
            break;
        default:
            CheckAnswer(spec.ss(), answer,
                        {{"m2", Kind::Byte}, {"nLnH", Kind::Length}, {"reply field", Kind::Array}});
            break;
    }
    return 0;
}
