/*
 * Resolves the names of the two built-in text constants to typed references, keeps the status text
 * in step with a source's active flag, and provides the name hash and the equality used on
 * referenced values. Find's references point into the constants, and TesselCompare reads any
 * reference by its kind.
 */
#include "TesselConstants.h"

TesselValueRef TesselConstants::Find(const std::string &name) {
    for (TesselConstant *c : {&id, &status}) {
        if (name == c->name) {
            return {TesselKind::Text, &c->value};
        }
    }
    return {TesselKind::Int, nullptr};
}

void TesselConstants::RefreshStatus(bool active) {
    const char *text = active ? "active" : "inactive";
    if (!status.value || *status.value != text) {
        status.value = std::string(text);
    }
}

uint32_t TesselNameHash(const std::string &name) {
    uint32_t h = 0;
    for (const char c : name) {
        h = h * 131u + uint32_t(int32_t(static_cast<signed char>(c)));
    }
    return h;
}

namespace {

bool Numeric(const TesselValueRef &v, int64_t &out) {
    if (v.kind == TesselKind::Byte) {
        out = *static_cast<const uint8_t *>(v.location);
        return true;
    }
    if (v.kind == TesselKind::Int) {
        out = *static_cast<const int32_t *>(v.location);
        return true;
    }
    return false;
}

} // namespace

bool TesselCompare(const TesselValueRef &a, const TesselValueRef &b, bool &ok) {
    int64_t na = 0;
    int64_t nb = 0;
    ok = true;
    // Byte and Int both widen to 64 bits, so a Byte 7 equals an Int 7.
    if (Numeric(a, na) && Numeric(b, nb)) {
        return na == nb;
    }
    if (a.kind == TesselKind::Text && b.kind == TesselKind::Text) {
        const auto &ta = *static_cast<const TesselText *>(a.location);
        const auto &tb = *static_cast<const TesselText *>(b.location);
        // An absent text equals nothing, not even another absent text.
        return ta && tb && *ta == *tb;
    }
    ok = false;
    return false;
}
