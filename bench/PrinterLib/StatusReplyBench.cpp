// Status record decoding and status JSON building, in records per second.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "StatusRecordBuilder.h"
#include "StatusReplyK53.h"
#include "StatusReplyK53Json.h"

namespace {

// A record with every field the decoder and the status JSON read.
std::vector<uint8_t> FullRecord() {
    // Bytes the block below does not cover stay zero, so the field keeps its full 49 bytes
    // whatever the block's length.
    std::vector<uint8_t> paper(49, 0);
    const uint8_t block[] = {0x03, 0x01, 0x05, 0x02, 0x01, 0x90, 0x01, 0x2C,
                             0x01, 0x07, 0x01, 0x78, 0x56, 0x34, 0x12, 0x01};
    // The 16 bytes land at offsets 1 to 16; byte 0 and bytes 17 to 48 remain zero. A longer block
    // must still end within the 49 bytes, since std::copy does not grow the vector.
    std::copy(std::begin(block), std::end(block), paper.begin() + 1);
    std::vector<uint8_t> ink = {0x04};
    for (uint8_t i = 0; i < 10; ++i) {
        // Sums and products of uint8_t are int, and braces reject the narrowing, hence the casts.
        // The last entry, i = 9, is 0x09, 0x19, 0x51, 0x50; with the leading 0x04 the ten entries
        // make 41 bytes.
        const uint8_t entry[] = {i, static_cast<uint8_t>(i + 0x10), static_cast<uint8_t>(i * 9),
                                 0x50};
        ink.insert(ink.end(), std::begin(entry), std::end(entry));
    }
    return nuvel_test::StatusRecordBuilder()
        .Status(2)
        .Field(0x02, {0x00})
        .Field(0x04, {0x10, 0x11, 0x20})
        .Field(0x06, {0x01, 0x02})
        .Field(0x0D, {0x00, 0x69, 0x10})
        .Field(0x0E, {0x34, 0x12})
        .Field(0x0F, ink)
        .Field(0x13, {0x00})
        .Field(0x19, {0, 0, 0, 0, 0, 'J', 'o', 'b', ' ', 'n', 'a', 'm', 'e'})
        .Field(0x1F, {'S', 'E', 'R', 'I', 'A', 'L', '0', '1'})
        .Field(0x21, {0x00, 0x64, 0x00, 0xC8, 0x00})
        .Field(0x27, {0x01})
        .Field(0x28, {0x48, 0x02})
        .Field(0x2D, {0x05, 0x02})
        .Field(0x3F, paper)
        .Field(0x40, {'S', 'E', 'R', 'I', 'A', 'L', '0', '1', 0, 0})
        .Field(0x43, {0x00})
        .Field(0x49, {0x02, 0x10, 0x27})
        .Field(0x57, {0x0A, 0x00, 0x14, 0x00})
        .Build();
}

picojson::value Media() {
    picojson::object media;
    media["MediaName"] = picojson::value("Gloss");
    media["Heater"] = picojson::value(40.0);
    return picojson::value(media);
}

// Times decoding alone. The record is built before the loop, while the reply is constructed and
// destroyed inside it, so no iteration starts from state an earlier one left behind.
void BM_DecodeStatusRecord(benchmark::State& state) {
    const std::vector<uint8_t> record = FullRecord();
    for (auto _ : state) {
        PrinterLib::StatusReply reply;
        reply.SetReply(record.data(), record.size(), PIOErr::OK);
        reply.UpdatePaperInformation();
        benchmark::DoNotOptimize(reply.GetStatusCode());
    }
    state.SetItemsProcessed(state.iterations());
    // size() is unsigned and the iteration count signed; the cast keeps the product signed.
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(record.size()));
}
BENCHMARK(BM_DecodeStatusRecord);

// What a poll does with a record: decode it, complete it and build its status JSON.
picojson::object StatusJsonOf(const std::vector<uint8_t>& record, const picojson::value& media) {
    PrinterLib::StatusReply reply;
    reply.SetReply(record.data(), record.size(), PIOErr::OK);
    reply.SetAllError({0x22});
    reply.UpdatePaperInformation();
    reply.SetCurrentMedia(media);
    picojson::object json;
    PrinterLib::Status2Json(reply, json);
    return json;
}

// Adds to BM_DecodeStatusRecord the error list, the media and the JSON building, so the gap
// between the two is the cost of those steps, including freeing the object.
void BM_DecodeAndBuildStatusJson(benchmark::State& state) {
    const std::vector<uint8_t> record = FullRecord();
    const picojson::value media = Media();
    for (auto _ : state) {
        picojson::object json = StatusJsonOf(record, media);
        benchmark::DoNotOptimize(json);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(record.size()));
}
BENCHMARK(BM_DecodeAndBuildStatusJson);

// Same work as BM_DecodeAndBuildStatusJson plus wrapping the object in a value and writing it as
// text.
void BM_DecodeBuildAndSerialiseStatusJson(benchmark::State& state) {
    const std::vector<uint8_t> record = FullRecord();
    const picojson::value media = Media();
    for (auto _ : state) {
        std::string text = picojson::value(StatusJsonOf(record, media)).serialize();
        benchmark::DoNotOptimize(text);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DecodeBuildAndSerialiseStatusJson);

// A finished status object copied and freed: the allocations any builder of the same object
// pays, the floor under BM_DecodeAndBuildStatusJson.
void BM_CopyStatusJson(benchmark::State& state) {
    // Built once, outside the timed loop, from the same record and media as the other JSON
    // benchmarks, so the object copied matches the one they build.
    const picojson::object json = StatusJsonOf(FullRecord(), Media());
    for (auto _ : state) {
        // A picojson object copies deeply, strings and nested objects included; the copy is freed
        // at the end of each iteration, within the measured time.
        picojson::object copy = json;
        benchmark::DoNotOptimize(copy);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CopyStatusJson);

}  // namespace

BENCHMARK_MAIN();
