// The engine helper's scene items: order, placement, selection, lock,
// visibility, size, scale and crop.
#include "YqObsHelperImpl.h"

#include "YqLogDef.h"
#include "YqObsHelperShared.h"

#include <graphics/matrix4.h>
#include <graphics/vec3.h>

#include <cfloat>
#include <cmath>

namespace {

using yqobshelper::CanvasSize;

// Gives an empty text when the engine has no name, so the log lines below never pass a null
// pointer to %s.
std::string SourceNameOf(obs_sceneitem_t *item) {
    const char *name = obs_source_get_name(obs_sceneitem_get_source(item));
    return name != nullptr ? name : "";
}

} // namespace

void YqObsHelperImpl::MoveSceneItemLevel(OBSSceneItem item, obs_order_movement movement) {
    if (!item) {
        HELPER_LOG(LOG_WARNING, "SceneItem Is nullptr, End Move SceneItem Level.");
        return;
    }
    // The movement goes to the engine unchanged: one step up or down, or to the top or bottom of
    // the scene's order.
    obs_sceneitem_set_order(item, movement);
}

void YqObsHelperImpl::CenterScenenItemToScreen(OBSSceneItem item) {
    if (!item) {
        HELPER_LOG(LOG_WARNING, "SceneItem Is nullptr, End Center SceneItem To Screen.");
        return;
    }
    if (obs_sceneitem_locked(item)) {
        HELPER_LOG(LOG_WARNING, "SceneItem Is Locked, Can Not Center SceneItem To Screen.");
        return;
    }
    if (obs_sceneitem_get_source(item) == nullptr) {
        HELPER_LOG(LOG_WARNING, "Get Source Is Null...");
        return;
    }
    const std::string name = SourceNameOf(item);
    HELPER_LOG(LOG_INFO, "[%s] Begin Center SceneItem To Screen...", name.c_str());
    matrix4 boxTransform;
    // The box transform maps the unit square onto the item's drawn box on the canvas, with its
    // scale, rotation and alignment applied.
    obs_sceneitem_get_box_transform(item, &boxTransform);
    vec3 boxMin;
    vec3 boxMax;
    // Both bounds start near the largest float, so the first transformed corner replaces them.
    vec3_set(&boxMin, 3.4e38f, 3.4e38f, 0.0f);
    vec3_set(&boxMax, -3.4e38f, -3.4e38f, 0.0f);
    // All four corners are needed because under rotation any of them can be the extreme one. Their
    // min and max give the axis-aligned box around the item.
    for (const auto &corner : {std::pair<float, float>{0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}}) {
        vec3 pos;
        vec3_set(&pos, corner.first, corner.second, 0.0f);
        vec3_transform(&pos, &pos, &boxTransform);
        vec3_min(&boxMin, &boxMin, &pos);
        vec3_max(&boxMax, &boxMax, &pos);
    }
    // Before there are video settings the canvas is (0, 0), and the item is centred on the origin.
    const vec2 canvas = CanvasSize();
    vec2 offset;
    // The offset is the canvas centre minus the box centre. For example, a 1920x1080 canvas with
    // the box spanning x 100..500 gives 960 - 300 = 660.
    vec2_set(&offset, canvas.x / 2.0f - (boxMin.x + (boxMax.x - boxMin.x) / 2.0f),
             canvas.y / 2.0f - (boxMin.y + (boxMax.y - boxMin.y) / 2.0f));
    vec2 pos;
    // Adding the offset to the current position moves the whole box by the same amount, since a
    // translation shifts every corner equally.
    obs_sceneitem_get_pos(item, &pos);
    vec2_add(&pos, &pos, &offset);
    obs_sceneitem_set_pos(item, &pos);
    HELPER_LOG(LOG_INFO, "[%s] End Center SceneItem To Screen, end...", name.c_str());
}

void YqObsHelperImpl::FitScenenItemToScreen(OBSSceneItem item) {
    if (!item) {
        HELPER_LOG(LOG_WARNING, "SceneItem Is nullptr, End Fit SceneItem To Screen.");
        return;
    }
    if (obs_sceneitem_locked(item)) {
        HELPER_LOG(LOG_WARNING, "SceneItem Is Locked, Can Not Fit SceneItem To Screen.");
        return;
    }
    obs_source_t *source = obs_sceneitem_get_source(item);
    if (source == nullptr) {
        HELPER_LOG(LOG_WARNING, "Get Source Is Null...");
        return;
    }
    const std::string name = SourceNameOf(item);
    HELPER_LOG(LOG_INFO, "[%s] Begin Fit SceneItem To Screen...", name.c_str());
    // This is the source's base size, before any scale.
    const float sw = float(obs_source_get_base_width(source));
    const float sh = float(obs_source_get_base_height(source));
    const vec2 canvas = CanvasSize();
    vec2 current;
    obs_sceneitem_get_scale(item, &current);
    // Only the sign of the current scale is kept, so a flip survives the fit. A scale of exactly 0
    // counts as flipped.
    const float sx = current.x > 0.0f ? 1.0f : -1.0f;
    const float sy = current.y > 0.0f ? 1.0f : -1.0f;
    // A source without a size yet (nothing decoded) would divide by zero; it
    // then keeps a neutral scale instead of an infinite one.
    const float rx = sw > 0.0f ? canvas.x / sw : 1.0f;
    const float ry = sh > 0.0f ? canvas.y / sh : 1.0f;
    obs_transform_info info = {};
    // The smaller ratio wins, so the whole source fits and the other axis is centred. For example,
    // a 1920x1080 canvas and a 1280x1024 source give rx 1.5 and ry about 1.055. The scale is then
    // 1.055, the width 1350 and x = (1920 - 1350) / 2 = 285.
    if (rx > ry) {
        vec2_set(&info.scale, sx * ry, sy * ry);
        // With a negative x scale, the term sw * scale.x is negative and adds the width. So x
        // lands on the centred box's right edge (285 + 1350 = 1635 in the example), where a
        // mirrored item is anchored. A vertical flip likewise anchors at the canvas bottom.
        vec2_set(&info.pos, (canvas.x - sw * info.scale.x) * 0.5f, current.y > 0.0f ? 0.0f : canvas.y);
    } else {
        vec2_set(&info.scale, sx * rx, sy * rx);
        // This is the same layout with the width filling the canvas: x is 0, or canvas.x when
        // mirrored, and y is centred.
        vec2_set(&info.pos, current.x > 0.0f ? 0.0f : canvas.x, (canvas.y - sh * info.scale.y) * 0.5f);
    }
    // Rotation, alignment and bounds are reset so that the computed position is the top-left
    // corner of the unrotated, unbounded item.
    info.rot = 0.0f;
    info.alignment = OBS_ALIGN_LEFT | OBS_ALIGN_TOP;
    info.bounds_type = OBS_BOUNDS_NONE;
    info.bounds_alignment = 0;
    // With OBS_BOUNDS_NONE the scale alone sizes the item. The stored bounds only matter if a
    // bounds type is set later.
    info.bounds = canvas;
    // One call applies every field at once. The crop is not part of this info and stays as it was.
    obs_sceneitem_set_info(item, &info);
    HELPER_LOG(LOG_INFO, "[%s] End Fit SceneItem To Screen, end...", name.c_str());
}

// A null scene skips the enumeration and only logs.
void YqObsHelperImpl::SelectOneSceneItem(OBSScene scene, OBSSceneItem item) {
    if (scene) {
        // The engine's callback is a plain function pointer, so the helper and the chosen item
        // travel through the void pointer instead of a lambda capture.
        struct Selection {
            YqObsHelperImpl *self;
            obs_sceneitem_t *chosen;
        } selection{this, item};
        auto selectOne = [](obs_scene_t *, obs_sceneitem_t *entry, void *param) {
            auto *sel = static_cast<Selection *>(param);
            if (entry == nullptr) {
                HELPER_LOG_AS(LOG_ERROR, "SelectOne", "SelectOne Enum item is null...");
                // Returning true keeps the enumeration going past a null entry.
                return true;
            }
            // Going through SetSceneItemSelected means only items whose state actually changes
            // reach the engine.
            sel->self->SetSceneItemSelected(OBSSceneItem(entry), entry == sel->chosen);
            return true;
        };
        obs_scene_enum_items(scene, selectOne, &selection);
        if (item) {
            HELPER_LOG(LOG_INFO, "Select Source [%s]", SourceNameOf(item).c_str());
        } else {
            HELPER_LOG(LOG_INFO, "UnSelect All Source");
        }
    }
    HELPER_LOG(LOG_INFO, "end...");
}

void YqObsHelperImpl::SetSceneItemSelected(OBSSceneItem item, bool selected) {
    if (!item) {
        HELPER_LOG(LOG_WARNING, "Scene Item Is nullptr，Can not Select Item...");
        return;
    }
    if (obs_sceneitem_selected(item) == selected) {
        HELPER_LOG(LOG_INFO, "状态相同，不再重新设置选中状态...");
        return;
    }
    obs_sceneitem_select(item, selected);
}

bool YqObsHelperImpl::GetSceneItemSelected(OBSSceneItem item) {
    if (!item) {
        HELPER_LOG(LOG_WARNING, "Scene Item Is nullptr, Can't Get It Select State.");
        return false;
    }
    return obs_sceneitem_selected(item);
}

void YqObsHelperImpl::SetSceneItemLocked(OBSSceneItem item, bool locked) {
    const char *state = locked ? "Locked" : "Unlocked";
    HELPER_LOG(LOG_INFO, "Set Item Locked [%s], start...", state);
    if (!item) {
        HELPER_LOG(LOG_WARNING, "Scene Item Is nullptr");
        return;
    }
    // The engine's result is only logged, so the caller learns nothing of a failure.
    const bool ok = obs_sceneitem_set_locked(item, locked);
    HELPER_LOG(LOG_INFO, "Scene Item %s %s, end...", state, ok ? "Success" : "Failed");
}

bool YqObsHelperImpl::GetSceneItemLocked(OBSSceneItem item) {
    if (!item) {
        HELPER_LOG(LOG_WARNING, "Scene Item Is nullptr, Can't Get It Locked State.");
        return false;
    }
    const bool locked = obs_sceneitem_locked(item);
    HELPER_LOG(LOG_INFO, "Get Scene Item %s, end...", locked ? "Locked" : "Unlocked");
    return locked;
}

void YqObsHelperImpl::SetSceneItemVisible(OBSSceneItem item, bool visible) {
    const char *state = visible ? "Visible" : "Invisible";
    HELPER_LOG(LOG_INFO, "Set Item Visible [%s], start...", state);
    if (!item) {
        HELPER_LOG(LOG_WARNING, "Scene Item Is nullptr");
        return;
    }
    const bool ok = obs_sceneitem_set_visible(item, visible);
    HELPER_LOG(LOG_INFO, "Scene Item %s %s, end...", state, ok ? "Success" : "Failed");
}

bool YqObsHelperImpl::GetSceneItemVisible(OBSSceneItem item) {
    if (!item) {
        HELPER_LOG(LOG_WARNING, "Scene Item Is nullptr, Can't Get It Visible State.");
        return false;
    }
    const bool visible = obs_sceneitem_visible(item);
    HELPER_LOG(LOG_INFO, "Get Scene Item %s, end...", visible ? "Visible" : "Invisible");
    return visible;
}

void YqObsHelperImpl::SetSceneItemPos(OBSSceneItem item, const YqObsIntPair &pos) {
    if (!item) {
        HELPER_LOG(LOG_INFO, "Scene Item Is nullptr, Can't Set Pos.");
        return;
    }
    vec2 value;
    // Positions are set in whole canvas pixels here, while GetSceneItemPos may return fractions
    // left by centring or fitting.
    vec2_set(&value, float(pos.x), float(pos.y));
    obs_sceneitem_set_pos(item, &value);
    HELPER_LOG(LOG_INFO, "Set Scene Item Pos: (%d, %d), end...", pos.x, pos.y);
}

vec2 YqObsHelperImpl::GetSceneItemPos(OBSSceneItem item) {
    vec2 value = {};
    if (!item) {
        HELPER_LOG(LOG_WARNING, "Scene Item Is nullptr, Can't Get Pos.");
        return value;
    }
    obs_sceneitem_get_pos(item, &value);
    // The log truncates to int, but the returned vector keeps the fractions.
    HELPER_LOG(LOG_INFO, "Get Scene Item Pos: (%d, %d)", int(value.x), int(value.y));
    return value;
}

void YqObsHelperImpl::SetSceneItemSize(OBSSceneItem item, const YqObsIntPair &size) {
    if (!item) {
        HELPER_LOG(LOG_WARNING, "Scene Item Is nullptr, Can't Set Size.");
        return;
    }
    vec2 value;
    vec2_set(&value, float(size.x), float(size.y));
    obs_sceneitem_set_bounds(item, &value);
    HELPER_LOG(LOG_INFO, "Set Scene Item Size: (%d, %d), end...", size.x, size.y);
}

vec2 YqObsHelperImpl::GetSceneItemSize(OBSSceneItem item) {
    vec2 value = {};
    if (!item) {
        HELPER_LOG(LOG_WARNING, "Scene Item Is nullptr, Can't Get Size.");
        return value;
    }
    // This reports the bounds box, not the width times the scale.
    obs_sceneitem_get_bounds(item, &value);
    HELPER_LOG(LOG_INFO, "Get Scene Item Size: (%d, %d), end...", int(value.x), int(value.y));
    return value;
}

void YqObsHelperImpl::SetSceneItemScale(OBSSceneItem item, const YqObsIntPair &scale) {
    if (!item) {
        HELPER_LOG(LOG_WARNING, "Scene Item Is nullptr, Can't Set Scale.");
        return;
    }
    vec2 value;
    vec2_set(&value, float(scale.x), float(scale.y));
    obs_sceneitem_set_scale(item, &value);
    HELPER_LOG(LOG_INFO, "Set Scene Item Scale: (%d, %d), end...", scale.x, scale.y);
}

vec2 YqObsHelperImpl::GetSceneItemScale(OBSSceneItem item) {
    vec2 value = {};
    if (!item) {
        HELPER_LOG(LOG_WARNING, "Scene Item Is nullptr, Can't Get Scale.");
        return value;
    }
    obs_sceneitem_get_scale(item, &value);
    // A scale of 0.5 logs as 0 but is returned as 0.5.
    HELPER_LOG(LOG_INFO, "Get Scene Item Scale: (%d, %d)", int(value.x), int(value.y));
    return value;
}

void YqObsHelperImpl::SetSceneItemCrop(OBSSceneItem item, const obs_sceneitem_crop &crop) {
    if (!item) {
        HELPER_LOG(LOG_WARNING, "Scene Item Is nullptr, Can't Set Crop.");
        return;
    }
    // Crop values are pixels cut from each edge of the source.
    obs_sceneitem_set_crop(item, &crop);
    HELPER_LOG(LOG_INFO, "Set Scene Item Crop: LeftTop(%d, %d), RightBottom(%d, %d), end...", crop.left, crop.top,
               crop.right, crop.bottom);
}

void YqObsHelperImpl::SetSceneItemBoundsType(OBSSceneItem item, obs_bounds_type type) {
    if (item) {
        // A null item is ignored without a log line, unlike the other setters.
        obs_sceneitem_set_bounds_type(item, type);
    }
}
