#pragma once

#include <cstdint>
#include <optional>
#include <string>

// Kinds of the values that rules compare and inputs write.
enum class TesselKind : int { Byte = 0, Int = 1, Text = 2, Pos = 3, Color = 4 };

using TesselText = std::optional<std::string>; // absent: no text

struct TesselPos {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
};

struct TesselColor {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    uint8_t a = 0;
};

// Where a referenced value lives: a byte, a 32-bit integer, a text or one
// of the two records.
struct TesselValueRef {
    TesselKind kind = TesselKind::Int;
    void *location = nullptr;
};

// Spaces of a reference and of an input.
enum TesselSpace : int { kSpaceConstant = 0, kSpaceVar = 1, kSpaceObject = 2 };

// A reference's parts longer than this do not resolve.
constexpr size_t kTesselMaxRefPart = 63;

// The built-in constants: "source.id" and "source.status".
struct TesselConstant {
    const char *name;
    TesselText value;
};

struct TesselConstants {
    TesselConstant id{"source.id", std::string("dshow_input")};
    TesselConstant status{"source.status", std::string("active")};

    TesselValueRef Find(const std::string &name);
    // The status follows the attached source's "active" setting.
    void RefreshStatus(bool active);
};

// The hash visibility entries are keyed by: h = h * 131 + c over the
// name's bytes, each taken signed, wrapping in 32 bits.
uint32_t TesselNameHash(const std::string &name);

// Equality of two referenced values; false in ok when they cannot be compared.
bool TesselCompare(const TesselValueRef &a, const TesselValueRef &b, bool &ok);
