#pragma once

// The wire form of process messages between the engine's processes.
//
// Frame: a 32-bit little-endian payload length, then the payload; payloads
// above kMaxFrameBytes are refused. Payload: the message name as a string
// body, then the argument list as a value body.
// Value: a tag byte (the cef_value_type_t number), then
//   invalid, null: nothing; bool: one byte 0 or 1; int: 4 bytes LE;
//   double: 8 bytes LE (IEEE 754); string: 32-bit LE length + UTF-8;
//   binary: 32-bit LE length + bytes; dictionary: 32-bit LE count, then
//   per entry a string body key and a value; list: 32-bit LE count + values.
// The argument list's elements lie at depth 0; each container adds one.
// Values deeper than kMaxDepth are refused both ways.

#include "cef_process_message.h"

#include <cstdint>
#include <string>

namespace browser_codec {

constexpr uint32_t kMaxFrameBytes = 64u * 1024 * 1024;
constexpr int kMaxDepth = 64;

// Appends the value's bytes; false (out unchanged) past kMaxDepth or when
// a string or binary is too long for a frame.
bool EncodeValue(const CefRefPtr<CefValue> &value, std::string &out);
// Reads one value from data at pos; false on any malformed input.
bool DecodeValue(const std::string &data, size_t &pos, CefRefPtr<CefValue> &value);

// A whole frame (length prefix included); false when it would exceed the cap.
bool EncodeMessage(const CefRefPtr<CefProcessMessage> &message, std::string &frame);
// A payload without its length prefix; false unless it is exactly one
// well-formed message.
bool DecodeMessage(const std::string &payload, CefRefPtr<CefProcessMessage> &message);

} // namespace browser_codec
