#include "EffectShaderText.h"

namespace effectshader {

const char *const kVertex = R"(#version 300 es
void main() {
    vec2 corner = vec2(float(gl_VertexID & 1), float((gl_VertexID >> 1) & 1));
    gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
}
)";

// texelFetch at the fragment's own integer position: no filtering, no row
// flip, so a pass without effects gives the input bytes back unchanged.
const char *const kFragment = R"(#version 300 es
precision highp float;
uniform sampler2D uTex;
uniform float uSmooth;
uniform float uWhiten;
uniform float uTint;
out vec4 fragColor;
void main() {
    ivec2 p = ivec2(gl_FragCoord.xy);
    ivec2 last = textureSize(uTex, 0) - ivec2(1);
    vec4 c = texelFetch(uTex, p, 0);
    if (uSmooth > 0.0) {
        vec4 sum = vec4(0.0);
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                sum += texelFetch(uTex, clamp(p + ivec2(dx, dy), ivec2(0), last), 0);
            }
        }
        c = mix(c, sum / 9.0, uSmooth);
    }
    vec3 rgb = c.rgb + (vec3(1.0) - c.rgb) * (uWhiten * 0.5);
    rgb = mix(rgb, rgb * vec3(1.0, 0.85, 0.7), uTint);
    fragColor = vec4(rgb, c.a);
}
)";

const char *const kPlainFragment = R"(#version 300 es
precision highp float;
uniform sampler2D uTex;
uniform float uSmooth;
uniform float uWhiten;
uniform float uTint;
out vec4 fragColor;
void main() {
    ivec2 p = ivec2(gl_FragCoord.xy);
    vec4 c = texelFetch(uTex, p, 0);
    vec3 rgb = c.rgb + (vec3(1.0) - c.rgb) * (uWhiten * 0.5);
    rgb = mix(rgb, rgb * vec3(1.0, 0.85, 0.7), uTint);
    fragColor = vec4(rgb, c.a);
}
)";

namespace {

// The name of the texel at tile column i, row j, border included.
std::string Texel(int i, int j) {
    return "t" + std::to_string(j) + "_" + std::to_string(i);
}

std::string Packed(int x, int y) {
    return "u" + std::to_string(y) + "_" + std::to_string(x);
}

std::string Fetches() {
    std::string text;
    for (int j = 0; j < kTileHeight + 2; ++j) {
        for (int i = 0; i < kTileWidth + 2; ++i) {
            text += "    vec4 " + Texel(i, j) + " = texelFetch(uTex, clamp(origin + ivec2(" + std::to_string(i - 1) +
                    ", " + std::to_string(j - 1) + "), ivec2(0), last), 0);\n";
        }
    }
    return text;
}

// One pixel exactly as kFragment computes it where smoothing is on (the
// caller's condition, so no branch); the packing rounds as the framebuffer's
// conversion does (to nearest, clamped to 0..255). A tint of 0 leaves rgb as
// it is, so the untinted text leaves the tint out.
std::string Pixel(int x, int y, bool tint) {
    std::string text = "    {\n        vec4 c = " + Texel(x + 1, y + 1) + ";\n";
    text += "        vec4 sum = vec4(0.0);\n";
    for (int dy = 0; dy < 3; ++dy) {
        for (int dx = 0; dx < 3; ++dx) {
            text += "        sum += " + Texel(x + dx, y + dy) + ";\n";
        }
    }
    text += "        c = mix(c, sum / 9.0, uSmooth);\n";
    text += "        vec3 rgb = c.rgb + (vec3(1.0) - c.rgb) * (uWhiten * 0.5);\n";
    if (tint) {
        text += "        rgb = mix(rgb, rgb * vec3(1.0, 0.85, 0.7), uTint);\n";
    }
    text += "        " + Packed(x, y) + " = packUnorm4x8(vec4(rgb, c.a));\n    }\n";
    return text;
}

// Each tile row goes out as whole uvec4s: the caller keeps the frame width a
// multiple of the tile width.
std::string Stores() {
    std::string text;
    for (int y = 0; y < kTileHeight; ++y) {
        const std::string row = "(origin.y + " + std::to_string(y) + ")";
        text += "    if (origin.x < uSize.x && " + row + " < uSize.y) {\n";
        for (int x = 0; x < kTileWidth; x += 4) {
            text += "        pixels[(" + row + " * uSize.x + origin.x + " + std::to_string(x) + ") / 4] = uvec4(" +
                    Packed(x, y) + ", " + Packed(x + 1, y) + ", " + Packed(x + 2, y) + ", " + Packed(x + 3, y) + ");\n";
        }
        text += "    }\n";
    }
    // A second user of every packed word, never taken: with the stores as
    // their only users the compiler moves the packing into the stores'
    // per-invocation loops, one invocation at a time.
    text += "    if (uSize.x < 0) {\n        pixels[0] = uvec4(0u";
    for (int y = 0; y < kTileHeight; ++y) {
        for (int x = 0; x < kTileWidth; ++x) {
            text += " ^ " + Packed(x, y);
        }
    }
    text += ");\n    }\n";
    return text;
}

} // namespace

std::string BlurCompute(bool tint) {
    static_assert(kTileWidth % 4 == 0, "rows are stored as whole uvec4s");
    std::string text = "#version 310 es\nprecision highp float;\n";
    text += "layout(local_size_x = " + std::to_string(kGroupWidth) +
            ", local_size_y = " + std::to_string(kGroupHeight) + ") in;\n";
    text += "uniform sampler2D uTex;\nuniform float uSmooth;\nuniform float uWhiten;\nuniform float uTint;\n"
            "uniform ivec2 uSize;\n"
            "layout(std430, binding = 0) writeonly buffer Pixels { uvec4 pixels[]; };\n"
            "void main() {\n";
    text += "    ivec2 origin = ivec2(gl_GlobalInvocationID.xy) * ivec2(" + std::to_string(kTileWidth) + ", " +
            std::to_string(kTileHeight) + ");\n";
    text += "    ivec2 last = textureSize(uTex, 0) - ivec2(1);\n";
    text += Fetches();
    text += "    uint";
    for (int y = 0; y < kTileHeight; ++y) {
        for (int x = 0; x < kTileWidth; ++x) {
            text += std::string(x + y == 0 ? " " : ", ") + Packed(x, y);
        }
    }
    text += ";\n";
    for (int y = 0; y < kTileHeight; ++y) {
        for (int x = 0; x < kTileWidth; ++x) {
            text += Pixel(x, y, tint);
        }
    }
    text += Stores();
    text += "}\n";
    return text;
}

} // namespace effectshader
