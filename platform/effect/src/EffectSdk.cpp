/*
 * Implements the C API over the single EffectWorld, reaching it only through With. Each call first
 * records its text. Calls that take a handle go through OnHandle, which answers an injected
 * failure or an unknown handle before running the call's own body. The setters store folders,
 * nodes, per-node intensities and the filter on the handle's state. process_texture folds that
 * state into one EffectPassParams and runs the handle's GL pass with it.
 */
#include "bef_effect_ai_api.h"

#include "EffectCallText.h"
#include "EffectGLPass.h"
#include "EffectWorld.h"

#include <algorithm>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

// A null or empty path is false. The error_code overload makes file-system errors read as false
// instead of throwing. The text is read as UTF-8.
bool IsFolder(const char *path) {
    std::error_code ec;
    return path != nullptr && *path != '\0' && fs::is_directory(fs::u8path(path), ec);
}

bool IsFile(const char *path) {
    std::error_code ec;
    return path != nullptr && *path != '\0' && fs::is_regular_file(fs::u8path(path), ec);
}

void Log(const std::string &text) {
    // The hook is copied out of the world and called only after With has returned.
    bef_effect_ai_log_func log = EffectWorld::Get().With([](EffectWorld &w) { return w.m_log; });
    if (log != nullptr) {
        log(1, text.c_str());
    }
}

// Records the call, answers an injected failure, then finds the handle and
// runs fn on it; every failure code is also written to the log hook.
template <class Fn> int OnHandle(const char *name, std::string call, bef_effect_handle_t handle, Fn &&fn) {
    // The call is recorded first, so calls with invalid handles and injected failures are recorded
    // too. Injection comes before the lookup, so it works with any handle.
    const int result = EffectWorld::Get().With([&](EffectWorld &w) -> int {
        w.Record(std::move(call));
        if (const int injected = w.TakeFailure(name)) {
            return injected;
        }
        EffectHandleState *state = w.Find(handle);
        if (state == nullptr) {
            return static_cast<int>(BEF_RESULT_INVALID_HANDLE);
        }
        return fn(w, *state);
    });
    if (result != BEF_RESULT_SUC) {
        Log(std::string(name) + " failed: " + std::to_string(result));
    }
    return result;
}

// Sums the key over the nodes in the current list only. Values stored for nodes that were removed
// are kept but ignored. For example, smooth values of 0.7 and 0.5 on two nodes sum to 1.2, which
// is clamped to 1.
float KeySum(const EffectHandleState &state, const char *key) {
    float sum = 0.0f;
    for (const auto &node : state.nodes) {
        const auto it = state.intensities.find({node, key});
        if (it != state.intensities.end()) {
            sum += it->second;
        }
    }
    return std::clamp(sum, 0.0f, 1.0f);
}

} // namespace

using effectcall::Call;

extern "C" {

bef_effect_result_t bef_effect_ai_load_egl_library_with_func(bef_effect_ai_gl_resolver resolver) {
    return EffectWorld::Get().With([&](EffectWorld &w) {
        // Only whether the resolver is null is recorded. A null resolver is still stored, which
        // clears the earlier one, and the call answers INVALID_PARAM.
        w.Record(Call("bef_effect_ai_load_egl_library_with_func", resolver != nullptr));
        w.m_eglResolver = resolver;
        return resolver ? BEF_RESULT_SUC : BEF_RESULT_INVALID_PARAM;
    });
}

bef_effect_result_t bef_effect_ai_load_glesv2_library_with_func(bef_effect_ai_gl_resolver resolver) {
    return EffectWorld::Get().With([&](EffectWorld &w) {
        w.Record(Call("bef_effect_ai_load_glesv2_library_with_func", resolver != nullptr));
        w.m_glesResolver = resolver;
        return resolver ? BEF_RESULT_SUC : BEF_RESULT_INVALID_PARAM;
    });
}

bef_effect_result_t bef_effect_ai_set_log_to_local_func(bef_effect_ai_log_func func) {
    return EffectWorld::Get().With([&](EffectWorld &w) {
        w.Record(Call("bef_effect_ai_set_log_to_local_func", func != nullptr));
        // A null hook is accepted and turns the failure log off.
        w.m_log = func;
        return BEF_RESULT_SUC;
    });
}

bef_effect_result_t bef_effect_ai_create(bef_effect_handle_t *handle) {
    return EffectWorld::Get().With([&](EffectWorld &w) {
        w.Record(Call("bef_effect_ai_create"));
        // A null out-pointer is rejected before any injected failure is checked.
        if (handle == nullptr) {
            return static_cast<int>(BEF_RESULT_INVALID_PARAM);
        }
        if (const int injected = w.TakeFailure("bef_effect_ai_create")) {
            *handle = nullptr;
            return injected;
        }
        auto state = std::make_unique<EffectHandleState>();
        EffectHandleState *raw = state.get();
        // The map owns the state, and its raw address is the handle. m_last tracks the newest
        // handle.
        w.m_handles.emplace(raw, std::move(state));
        w.m_last = raw;
        *handle = raw;
        return static_cast<int>(BEF_RESULT_SUC);
    });
}

void bef_effect_ai_destroy(bef_effect_handle_t handle) {
    EffectWorld::Get().With([&](EffectWorld &w) {
        w.Record(Call("bef_effect_ai_destroy", effectcall::Handle(handle)));
        // A null or unknown handle finds nothing and is ignored.
        const auto it = w.m_handles.find(static_cast<EffectHandleState *>(handle));
        if (it == w.m_handles.end()) {
            return;
        }
        if (w.m_last == it->first) {
            w.m_last = nullptr;
        }
        // Erasing destroys the state, and with it any pass, whose destructor frees the GL objects
        // when their context is current.
        w.m_handles.erase(it);
    });
}

bef_effect_result_t bef_effect_ai_set_render_api(bef_effect_handle_t handle, int api) {
    return OnHandle("bef_effect_ai_set_render_api",
                    Call("bef_effect_ai_set_render_api", effectcall::Handle(handle), api), handle,
                    [&](EffectWorld &, EffectHandleState &state) {
                        state.renderApi = api;
                        return BEF_RESULT_SUC;
                    });
}

bef_effect_result_t bef_effect_ai_init(bef_effect_handle_t handle, int width, int height, const char *modelDir,
                                       const char *deviceName) {
    return OnHandle("bef_effect_ai_init",
                    Call("bef_effect_ai_init", effectcall::Handle(handle), width, height, modelDir, deviceName), handle,
                    [&](EffectWorld &w, EffectHandleState &state) {
                        // The checks run in order: size, folder, resolvers, then context. Any
                        // failure leaves the state of an earlier init as it was.
                        if (width <= 0 || height <= 0) {
                            return static_cast<int>(BEF_RESULT_INVALID_PARAM);
                        }
                        if (!IsFolder(modelDir)) {
                            return static_cast<int>(BEF_RESULT_FILE_NOT_FIND);
                        }
                        // Each init makes a new pass. Moving it into the state destroys the one it
                        // replaces.
                        auto pass = std::make_unique<EffectGLPass>();
                        if (!pass->Resolve(w.m_eglResolver, w.m_glesResolver)) {
                            return static_cast<int>(BEF_RESULT_GL_ERROR);
                        }
                        if (pass->CurrentContext() == nullptr) {
                            return static_cast<int>(BEF_RESULT_NO_GL_CONTEXT);
                        }
                        state.pass = std::move(pass);
                        state.modelDir = modelDir;
                        // The init size is kept apart; set_width_height changes only the current
                        // size.
                        state.initWidth = state.width = width;
                        state.initHeight = state.height = height;
                        state.initialised = true;
                        return static_cast<int>(BEF_RESULT_SUC);
                    });
}

bef_effect_result_t bef_effect_ai_composer_set_mode(bef_effect_handle_t handle, int mode, int orderType) {
    return OnHandle("bef_effect_ai_composer_set_mode",
                    Call("bef_effect_ai_composer_set_mode", effectcall::Handle(handle), mode, orderType), handle,
                    [&](EffectWorld &, EffectHandleState &) { return BEF_RESULT_SUC; });
}

bef_effect_result_t bef_effect_ai_set_width_height(bef_effect_handle_t handle, int width, int height) {
    return OnHandle("bef_effect_ai_set_width_height",
                    Call("bef_effect_ai_set_width_height", effectcall::Handle(handle), width, height), handle,
                    [&](EffectWorld &, EffectHandleState &state) {
                        if (!state.initialised) {
                            return static_cast<int>(BEF_RESULT_NOT_INIT);
                        }
                        if (width <= 0 || height <= 0) {
                            return static_cast<int>(BEF_RESULT_INVALID_PARAM);
                        }
                        state.width = width;
                        state.height = height;
                        return static_cast<int>(BEF_RESULT_SUC);
                    });
}

bef_effect_result_t bef_effect_ai_algorithm_texture(bef_effect_handle_t handle, unsigned texture, double timestamp) {
    (void)timestamp;
    return OnHandle(
        "bef_effect_ai_algorithm_texture", Call("bef_effect_ai_algorithm_texture", effectcall::Handle(handle), texture),
        handle, [&](EffectWorld &, EffectHandleState &state) {
            // Only checks for init, a current context and a nonzero texture; no drawing happens.
            if (!state.initialised) {
                return static_cast<int>(BEF_RESULT_NOT_INIT);
            }
            if (state.pass->CurrentContext() == nullptr) {
                return static_cast<int>(BEF_RESULT_NO_GL_CONTEXT);
            }
            return texture == 0 ? static_cast<int>(BEF_RESULT_INVALID_PARAM) : static_cast<int>(BEF_RESULT_SUC);
        });
}

bef_effect_result_t bef_effect_ai_process_texture(bef_effect_handle_t handle, unsigned input, unsigned output,
                                                  double timestamp) {
    (void)timestamp;
    return OnHandle("bef_effect_ai_process_texture",
                    Call("bef_effect_ai_process_texture", effectcall::Handle(handle), input, output), handle,
                    [&](EffectWorld &w, EffectHandleState &state) {
                        if (!state.initialised) {
                            return static_cast<int>(BEF_RESULT_NOT_INIT);
                        }
                        // Zero texture names are rejected before any GL work.
                        if (input == 0 || output == 0) {
                            return static_cast<int>(BEF_RESULT_INVALID_PARAM);
                        }
                        EffectPassParams params;
                        params.smooth = KeySum(state, "smooth");
                        params.whiten = KeySum(state, "whiten");
                        // The tint applies only while a filter is set. Its intensity may be stored
                        // before the filter and survives a clear, and it is clamped only here.
                        params.tint = state.filter.empty() ? 0.0f : std::clamp(state.filterIntensity, 0.0f, 1.0f);
                        // The reference flag belongs to the world, so it applies to every handle.
                        params.reference = w.m_referencePass;
                        return state.pass->Run(input, output, state.width, state.height, params);
                    });
}

bef_effect_result_t bef_effect_ai_set_color_filter_v2(bef_effect_handle_t handle, const char *path) {
    return OnHandle("bef_effect_ai_set_color_filter_v2",
                    Call("bef_effect_ai_set_color_filter_v2", effectcall::Handle(handle), path), handle,
                    [&](EffectWorld &, EffectHandleState &state) {
                        // A null or empty path clears the filter and succeeds.
                        if (path == nullptr || *path == '\0') {
                            state.filter.clear();
                            return static_cast<int>(BEF_RESULT_SUC);
                        }
                        if (!IsFolder(path)) {
                            return static_cast<int>(BEF_RESULT_FILE_NOT_FIND);
                        }
                        state.filter = path;
                        return static_cast<int>(BEF_RESULT_SUC);
                    });
}

bef_effect_result_t bef_effect_ai_set_intensity(bef_effect_handle_t handle, int type, float value) {
    return OnHandle("bef_effect_ai_set_intensity",
                    Call("bef_effect_ai_set_intensity", effectcall::Handle(handle), type, value), handle,
                    [&](EffectWorld &, EffectHandleState &state) {
                        // The value is stored unclamped; process_texture clamps it.
                        if (type != BEF_INTENSITY_TYPE_GLOBAL_FILTER_V2) {
                            return static_cast<int>(BEF_RESULT_INVALID_PARAM);
                        }
                        state.filterIntensity = value;
                        return static_cast<int>(BEF_RESULT_SUC);
                    });
}

bef_effect_result_t bef_effect_ai_set_effect(bef_effect_handle_t handle, const char *path) {
    return OnHandle("bef_effect_ai_set_effect", Call("bef_effect_ai_set_effect", effectcall::Handle(handle), path),
                    handle, [&](EffectWorld &, EffectHandleState &state) {
                        // A null path fails here as not found.
                        if (!IsFolder(path)) {
                            return static_cast<int>(BEF_RESULT_FILE_NOT_FIND);
                        }
                        state.sticker = path;
                        return static_cast<int>(BEF_RESULT_SUC);
                    });
}

bef_effect_result_t bef_effect_ai_set_render_cache_texture(bef_effect_handle_t handle, const char *key,
                                                           const char *path) {
    return OnHandle("bef_effect_ai_set_render_cache_texture",
                    Call("bef_effect_ai_set_render_cache_texture", effectcall::Handle(handle), key, path), handle,
                    [&](EffectWorld &, EffectHandleState &state) {
                        // The key is required and the path must be a regular file. Setting the
                        // same key again replaces its path.
                        if (key == nullptr || *key == '\0') {
                            return static_cast<int>(BEF_RESULT_INVALID_PARAM);
                        }
                        if (!IsFile(path)) {
                            return static_cast<int>(BEF_RESULT_FILE_NOT_FIND);
                        }
                        state.cacheTextures[key] = path;
                        return static_cast<int>(BEF_RESULT_SUC);
                    });
}

bef_effect_result_t bef_effect_ai_composer_set_nodes(bef_effect_handle_t handle, const char **nodes, int count) {
    return OnHandle(
        "bef_effect_ai_composer_set_nodes",
        Call("bef_effect_ai_composer_set_nodes", effectcall::Handle(handle), effectcall::List(nodes, count), count),
        handle, [&](EffectWorld &, EffectHandleState &state) {
            // A count of 0 with null nodes is allowed and empties the list.
            if (count < 0 || (count > 0 && nodes == nullptr)) {
                return static_cast<int>(BEF_RESULT_INVALID_PARAM);
            }
            std::vector<std::string> next;
            for (int i = 0; i < count; ++i) {
                // All nodes are checked before anything is replaced, so one missing folder leaves
                // the old list whole.
                if (!IsFolder(nodes[i])) {
                    return static_cast<int>(BEF_RESULT_FILE_NOT_FIND);
                }
                next.emplace_back(nodes[i]);
            }
            state.nodes = std::move(next);
            return static_cast<int>(BEF_RESULT_SUC);
        });
}

bef_effect_result_t bef_effect_ai_composer_update_node(bef_effect_handle_t handle, const char *node, const char *key,
                                                       float value) {
    return OnHandle("bef_effect_ai_composer_update_node",
                    Call("bef_effect_ai_composer_update_node", effectcall::Handle(handle), node, key, value), handle,
                    [&](EffectWorld &, EffectHandleState &state) {
                        // The node is matched by its text against the current list. The value is
                        // stored unclamped under the node and key pair, and KeySum clamps the sum.
                        if (node == nullptr || key == nullptr ||
                            std::find(state.nodes.begin(), state.nodes.end(), node) == state.nodes.end()) {
                            return static_cast<int>(BEF_RESULT_INVALID_PARAM);
                        }
                        state.intensities[{node, key}] = value;
                        return static_cast<int>(BEF_RESULT_SUC);
                    });
}

} // extern "C"
