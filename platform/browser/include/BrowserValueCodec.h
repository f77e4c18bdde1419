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
//
// Decoding is bounded: one message decodes to at most kMaxDecodedValues
// values (about kDecodedValueBytes each), and the text and bytes they hold
// to at most kDecodeBytesPerPayloadByte bytes per payload byte plus
// kDecodeByteSlack. Element counts are checked against what is
// left before anything is made, so a frame of one-byte values cannot turn
// into a heap many times its size.

#include "cef_process_message.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace browser_codec {

constexpr uint32_t kMaxFrameBytes = 64u * 1024 * 1024;
constexpr int kMaxDepth = 64;
// As many as a page may send in one call, plus the lists the call travels in.
constexpr size_t kMaxDecodedValues = 1000000 + 64;
constexpr size_t kDecodedValueBytes = 96;     // a value object, its allocation and its slot
constexpr size_t kDecodeBytesPerPayloadByte = 20;
constexpr size_t kDecodeByteSlack = 4u * 1024 * 1024;

enum class DecodeStatus {
    kOk,
    kMalformed,  // not a well-formed message: the frame stream cannot be trusted
    kOverBudget, // well-formed so far, but it would decode past the bounds
    kRefused,    // the name check said no; the arguments were not decoded
};

// Asked with the message's name (UTF-8) before any argument is decoded.
using NameCheck = std::function<bool(const std::string &name)>;

// Appends the value's bytes; false (out unchanged) past kMaxDepth or when
// a string or binary is too long for a frame.
bool EncodeValue(const CefRefPtr<CefValue> &value, std::string &out);
// Reads one value from data at pos, within the bounds for a payload of
// data's size; false on any malformed input or past the bounds.
bool DecodeValue(std::string_view data, size_t &pos, CefRefPtr<CefValue> &value);

// A whole frame (length prefix included); false when it would exceed the cap.
bool EncodeMessage(const CefRefPtr<CefProcessMessage> &message, std::string &frame);
// A payload without its length prefix; false unless it is exactly one
// well-formed message within the bounds.
bool DecodeMessage(std::string_view payload, CefRefPtr<CefProcessMessage> &message);
// The same, telling why a payload was not taken; accept (when set) is asked
// about the name first. message is set only for kOk.
DecodeStatus DecodeMessageChecked(std::string_view payload, const NameCheck &accept,
                                  CefRefPtr<CefProcessMessage> &message);

} // namespace browser_codec
