/*
 * Builds small PNG images in memory and registers answers that serve them or describe a
 * background. SolidPng writes the signature and three chunks through PutChunk, which frames each
 * payload with a big-endian length and a CRC-32. The pixel rows go through StoredZlib, which wraps
 * them without compressing. AnswerBackground answers with a JSON description rather than image
 * bytes.
 */
#include "YqAssetRoutes.h"

#include "BackendServer.h"

#include <json11.hpp>

#include <algorithm>
#include <array>

namespace yqbackend {
namespace {

// This is the standard CRC-32 that PNG chunks need. The 256-entry table is built once, on the
// first call, and the register starts and ends inverted.
uint32_t Crc32(const std::string &data) {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) {
                c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            }
            t[n] = c;
        }
        return t;
    }();
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char byte : data) {
        crc = table[(crc ^ byte) & 0xFF] ^ (crc >> 8);
    }
    return crc ^ 0xFFFFFFFFu;
}

// Writes the most significant byte first, so 13 becomes 00 00 00 0D.
void PutBe32(std::string &out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out += char((value >> shift) & 0xFF);
    }
}

// The length counts only the payload, while the CRC covers the type and the payload. The type must
// point at four characters, since exactly four are read.
void PutChunk(std::string &png, const char *type, const std::string &payload) {
    PutBe32(png, uint32_t(payload.size()));
    const std::string body = std::string(type, 4) + payload;
    png += body;
    PutBe32(png, Crc32(body));
}

// A zlib stream of stored (uncompressed) deflate blocks.
std::string StoredZlib(const std::string &raw) {
    std::string out("\x78\x01", 2);
    size_t offset = 0;
    // A stored block holds at most 65535 bytes, with its length little-endian followed by its
    // one's complement. For example, 100000 raw bytes give blocks of 65535 and 34465, and the
    // second is marked last. Because this is a do-while, empty input still emits one final empty
    // block.
    do {
        const size_t length = std::min<size_t>(65535, raw.size() - offset);
        const bool last = offset + length >= raw.size();
        out += char(last ? 1 : 0);
        out += char(length & 0xFF);
        out += char(length >> 8);
        out += char(~length & 0xFF);
        out += char((~length >> 8) & 0xFF);
        out.append(raw, offset, length);
        offset += length;
    } while (offset < raw.size());
    // The Adler-32 of the raw bytes closes the stream, written big-endian.
    uint32_t a = 1;
    uint32_t b = 0;
    for (unsigned char byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    PutBe32(out, (b << 16) | a);
    return out;
}

} // namespace

std::string SolidPng(int width, int height, uint8_t red, uint8_t green, uint8_t blue) {
    std::string png("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    PutBe32(header, uint32_t(width));
    PutBe32(header, uint32_t(height));
    header += std::string("\x08\x06\x00\x00\x00", 5); // 8 bits, RGBA, deflate, no filter, no interlace
    PutChunk(png, "IHDR", header);
    std::string raw;
    // Each row is one filter byte plus four bytes per pixel, so a 2 by 1 image has 9 raw bytes.
    raw.reserve(size_t(height) * (size_t(width) * 4 + 1));
    for (int y = 0; y < height; ++y) {
        raw += '\0'; // filter type none
        for (int x = 0; x < width; ++x) {
            raw += char(red);
            raw += char(green);
            raw += char(blue);
            raw += char(0xFF);
        }
    }
    PutChunk(png, "IDAT", StoredZlib(raw));
    PutChunk(png, "IEND", std::string());
    return png;
}

void AddPngRoute(BackendServer &server, const std::string &path, int width, int height, uint8_t red, uint8_t green,
                 uint8_t blue) {
    BackendResponse response;
    response.strBody = SolidPng(width, height, red, green, blue);
    response.strContentType = "image/png";
    server.Answer(path, response);
}

void AnswerBackground(BackendServer &server, int imageState, const std::string &imageValue, int colourState,
                      const std::string &colourValue) {
    // json11 objects are ordered maps, so the dumped text puts background_color before
    // background_image.
    const json11::Json data = json11::Json::object{
        {"background_image", json11::Json::object{{"state", imageState}, {"background_value", imageValue}}},
        {"background_color", json11::Json::object{{"state", colourState}, {"background_value", colourValue}}}};
    server.Answer("/_qt_client/_live_client/background_info", BackendResponse::Envelope(data.dump()));
}

} // namespace yqbackend
