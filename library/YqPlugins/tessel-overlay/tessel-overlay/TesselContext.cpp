/*
 * Holds the rule engine of one overlay. Load reads objects, variables, inputs, actions and
 * functions from an obs_data tree, resolves their references to raw value locations, and discards
 * entries that fail to resolve. The "input_value" signal reaches Stage on the sender's thread,
 * which copies values into each input's staging area under that input's mutex. Evaluate writes the
 * staged values into their targets, rebuilds objects whose shape-affecting properties changed, and
 * runs each function to fill m_display. Draw then draws, in level order, the objects that Visible
 * accepts. Objects whose rebuild fails move to m_dropped, so pointers already resolved into them
 * stay valid.
 */
#include "TesselContext.h"

#include "TesselText.h"
#include "YqPluginLog.h"

#include <algorithm>
#include <cstring>
#include <set>

namespace {

// Lower bound for the reservation of m_display.
constexpr size_t kMinDisplayEntries = 32;

// Walks the members of an object in the order they were read.
template <typename F> void ForEachItem(obs_data_t *data, F &&f) {
    for (obs_data_item_t *item = obs_data_first(data); item != nullptr; obs_data_item_next(&item)) {
        f(item);
    }
}

obs_data_t *Section(obs_data_t *data, const char *key) {
    return obs_data_get_obj(data, key);
}

} // namespace

// The context exists before the library is taken. If acquiring fails, the unique_ptr destroys it,
// and because m_ftHeld is still false the destructor releases nothing.
std::unique_ptr<TesselContext> TesselContext::Create() {
    std::unique_ptr<TesselContext> context(new TesselContext());
    if (TesselFreeTypeAcquire() == nullptr) {
        return nullptr;
    }
    context->m_ftHeld = true;
    context->m_display.reserve(kMinDisplayEntries);
    return context;
}

TesselContext::~TesselContext() {
    for (auto &o : m_objects) {
        TesselFreeGraphics(*o);
    }
    for (auto &o : m_dropped) {
        TesselFreeGraphics(*o);
    }
    // Objects are destroyed before the library reference is released, because their faces belong
    // to that library.
    m_objects.clear(); // faces go before the library
    m_dropped.clear();
    if (m_ftHeld) {
        TesselFreeTypeRelease();
    }
}

// The order of steps matters. Objects and variables must exist before inputs and operands resolve,
// and actions must exist before functions look them up.
void TesselContext::Load(obs_data_t *data, const std::string &imageFolder) {
    ReadObjects(data, imageFolder);
    ReadVars(data);
    ReadInputs(data);
    ReadActions(data);
    ReadFunctions(data);
    ResolveInputs();
    ResolveFunctions();
    std::set<std::string> names;
    for (const auto &a : m_actions) {
        for (const auto &item : a->items) {
            names.insert(item.first);
        }
    }
    // Reserves one entry per distinct object name the actions can write, so Apply never
    // reallocates during Evaluate. For example, 40 distinct names reserve 40, while 5 names still
    // reserve 32.
    m_display.reserve(std::max(kMinDisplayEntries, names.size()));
}

// Items that are not objects, or have no name, are logged and skipped. A null result from
// TesselObjectNew is also skipped.
void TesselContext::ReadObjects(obs_data_t *data, const std::string &imageFolder) {
    obs_data_t *section = Section(data, "object");
    ForEachItem(section, [&](obs_data_item_t *item) {
        if (obs_data_item_gettype(item) != OBS_DATA_OBJECT) {
            YQ_PLUGIN_LOG(LOG_ERROR, __func__, "[tessel] object item type isn't OBS_DATA_OBJECT");
            return;
        }
        const char *name = obs_data_item_get_name(item);
        if (name == nullptr || *name == '\0') {
            YQ_PLUGIN_LOG(LOG_ERROR, __func__, "[tessel] object item name is null");
            return;
        }
        obs_data_t *d = obs_data_item_get_obj(item);
        TesselObjectPtr o = TesselObjectNew(name, d, imageFolder);
        // obs_data_item_get_obj adds a reference, so it is released once the object has been
        // built.
        obs_data_release(d);
        if (o) {
            m_objects.push_back(std::move(o));
        }
    });
    obs_data_release(section);
    // Ascending level; equal levels keep the order read.
    std::stable_sort(m_objects.begin(), m_objects.end(),
                     [](const TesselObjectPtr &a, const TesselObjectPtr &b) { return a->level < b->level; });
}

// Numbers are narrowed to int32_t. When names repeat, FindPtr resolves to the first one.
void TesselContext::ReadVars(obs_data_t *data) {
    obs_data_t *section = Section(data, "var");
    ForEachItem(section, [&](obs_data_item_t *item) {
        const obs_data_type type = obs_data_item_gettype(item);
        if (type != OBS_DATA_STRING && type != OBS_DATA_NUMBER) {
            YQ_PLUGIN_LOG(LOG_ERROR, __func__, "[tessel] var item type isn't OBS_DATA_STRING and OBS_DATA_NUMBER");
            return;
        }
        const char *name = obs_data_item_get_name(item);
        if (name == nullptr || *name == '\0') {
            YQ_PLUGIN_LOG(LOG_ERROR, __func__, "[tessel] var item name is null");
            return;
        }
        auto v = std::make_unique<TesselVar>();
        v->name = name;
        if (type == OBS_DATA_STRING) {
            v->kind = TesselKind::Text;
            v->text = std::string(obs_data_item_get_string(item));
        } else {
            v->kind = TesselKind::Int;
            v->number = int32_t(obs_data_item_get_int(item));
        }
        m_vars.push_back(std::move(v));
    });
    obs_data_release(section);
}

void TesselContext::ReadInputs(obs_data_t *data) {
    obs_data_array_t *array = obs_data_get_array(data, "in");
    const size_t count = obs_data_array_count(array);
    for (size_t i = 0; i < count; ++i) {
        obs_data_t *element = obs_data_array_item(array, i);
        if (element == nullptr) {
            YQ_PLUGIN_LOG(LOG_ERROR, __func__, "[tessel] in item is null");
            continue;
        }
        // When both keys are present, "object" takes precedence over "var". The key's string
        // becomes the reference and also the calldata key that Stage reads.
        const bool isObject = obs_data_has_user_value(element, "object");
        if (!isObject && !obs_data_has_user_value(element, "var")) {
            YQ_PLUGIN_LOG(LOG_ERROR, __func__, "[tessel] in element must be {var|object} element");
        } else {
            auto input = std::make_unique<TesselInput>();
            input->space = isObject ? kSpaceObject : kSpaceVar;
            input->ref = obs_data_get_string(element, isObject ? "object" : "var");
            m_inputs.push_back(std::move(input));
        }
        obs_data_release(element);
    }
    obs_data_array_release(array);
}

// Each member of an action names an object, except "type", which is skipped. The value "visible"
// shows the object and any other string hides it. hashes is kept parallel to items, index for
// index.
void TesselContext::ReadActions(obs_data_t *data) {
    obs_data_t *section = Section(data, "action");
    ForEachItem(section, [&](obs_data_item_t *item) {
        if (obs_data_item_gettype(item) != OBS_DATA_OBJECT) {
            YQ_PLUGIN_LOG(LOG_ERROR, __func__, "[tessel] action item type isn't OBS_DATA_OBJECT");
            return;
        }
        const char *name = obs_data_item_get_name(item);
        if (name == nullptr || *name == '\0') {
            YQ_PLUGIN_LOG(LOG_ERROR, __func__, "[tessel] action item name is null");
            return;
        }
        auto action = std::make_unique<TesselAction>();
        action->name = name;
        obs_data_t *d = obs_data_item_get_obj(item);
        ForEachItem(d, [&](obs_data_item_t *member) {
            const char *object = obs_data_item_get_name(member);
            if (std::strcmp(object, "type") == 0) {
                return;
            }
            if (obs_data_item_gettype(member) != OBS_DATA_STRING) {
                YQ_PLUGIN_LOG(LOG_ERROR, __func__, "[tessel] action item type isn't OBS_DATA_STRING");
                return;
            }
            action->items.emplace_back(object, std::strcmp(obs_data_item_get_string(member), "visible") == 0);
            action->hashes.push_back(TesselNameHash(object));
        });
        obs_data_release(d);
        m_actions.push_back(std::move(action));
    });
    obs_data_release(section);
}

// The index of the matching type name becomes the TesselRuleType value (equal 0, and 1, or 2). A
// missing "true" or "false" name reads as an empty string, which later means that no action runs.
bool TesselContext::ReadFunction(const char *name, obs_data_t *d, TesselFunction &f) {
    const char *type = obs_data_get_string(d, "type");
    const char *types[] = {"equal", "and", "or"};
    int index = -1;
    for (int i = 0; i < 3; ++i) {
        if (std::strcmp(type, types[i]) == 0) {
            index = i;
        }
    }
    if (index < 0) {
        YQ_PLUGIN_LOG(LOG_ERROR, __func__, "[tessel] function item type is invalid");
        return false;
    }
    f.name = name;
    f.type = TesselRuleType(index);
    f.trueName = obs_data_get_string(d, "true");
    f.falseName = obs_data_get_string(d, "false");
    // Equal takes a single comparison from the top-level param1 and param2, and its expected value
    // stays true.
    if (f.type == TesselRuleType::Equal) {
        TesselComparison c;
        c.first.text = obs_data_get_string(d, "param1");
        c.second.text = obs_data_get_string(d, "param2");
        if (c.first.text.empty() || c.second.text.empty()) {
            YQ_PLUGIN_LOG(LOG_ERROR, __func__, "[tessel] function(%s) equal {param1|param2} must be exist", name);
            return false;
        }
        f.comparisons.push_back(std::move(c));
        return true;
    }
    // "and" and "or" collect the comparisons listed under "equal" (expected equal) and "non_equal"
    // (expected unequal). Incomplete entries are logged and skipped, and the function is rejected
    // only when none remain.
    for (const char *group : {"equal", "non_equal"}) {
        obs_data_array_t *array = obs_data_get_array(d, group);
        const size_t count = obs_data_array_count(array);
        for (size_t i = 0; i < count; ++i) {
            obs_data_t *element = obs_data_array_item(array, i);
            TesselComparison c;
            c.expected = std::strcmp(group, "equal") == 0;
            c.first.text = element != nullptr ? obs_data_get_string(element, "param1") : "";
            c.second.text = element != nullptr ? obs_data_get_string(element, "param2") : "";
            obs_data_release(element);
            if (c.first.text.empty() || c.second.text.empty()) {
                YQ_PLUGIN_LOG(LOG_ERROR, __func__, "[tessel] function %s {param1|param2} must be exist", group);
                continue;
            }
            f.comparisons.push_back(std::move(c));
        }
        obs_data_array_release(array);
    }
    if (f.comparisons.empty()) {
        YQ_PLUGIN_LOG(LOG_ERROR, __func__, "[tessel] Failed to parse function(%s) %s param", name, type);
        return false;
    }
    return true;
}

void TesselContext::ReadFunctions(obs_data_t *data) {
    obs_data_t *section = Section(data, "function");
    ForEachItem(section, [&](obs_data_item_t *item) {
        if (obs_data_item_gettype(item) != OBS_DATA_OBJECT) {
            YQ_PLUGIN_LOG(LOG_ERROR, __func__, "[tessel] function format error");
            return;
        }
        const char *name = obs_data_item_get_name(item);
        if (name == nullptr || *name == '\0') {
            YQ_PLUGIN_LOG(LOG_ERROR, __func__, "[tessel] function item name is null");
            return;
        }
        obs_data_t *d = obs_data_item_get_obj(item);
        TesselFunction f;
        if (ReadFunction(name, d, f)) {
            m_functions.push_back(std::move(f));
        }
        obs_data_release(d);
    });
    obs_data_release(section);
}

// Constants come from m_constants, and variables resolve to the first one with that name. Any
// other space takes a name of the form "object.property", split at the first dot, with each part
// no longer than kTesselMaxRefPart: for example, "title.text" looks for object "title" and
// property "text". On failure the result has a null location.
TesselValueRef TesselContext::FindPtr(int space, const std::string &name) {
    TesselValueRef none{TesselKind::Int, nullptr};
    TesselValueRef found = none;
    if (space == kSpaceConstant) {
        found = m_constants.Find(name);
    } else if (space == kSpaceVar) {
        for (const auto &v : m_vars) {
            if (v->name == name) {
                found = v->kind == TesselKind::Text ? TesselValueRef{TesselKind::Text, &v->text}
                                                    : TesselValueRef{TesselKind::Int, &v->number};
                break;
            }
        }
    } else {
        const size_t dot = name.find('.');
        if (dot != std::string::npos && dot <= kTesselMaxRefPart && name.size() - dot - 1 <= kTesselMaxRefPart) {
            const std::string object = name.substr(0, dot);
            for (const auto &o : m_objects) {
                if (o->name == object) {
                    found = o->Find(name.substr(dot + 1));
                    break;
                }
            }
        }
    }
    if (found.location == nullptr) {
        YQ_PLUGIN_LOG(LOG_ERROR, __func__, "[tessel] Can't find ptr of ref(%d).str(%s)", space, name.c_str());
        return none;
    }
    return found;
}

// Unresolved inputs are erased, so Stage and Evaluate never write through a null location.
void TesselContext::ResolveInputs() {
    for (auto it = m_inputs.begin(); it != m_inputs.end();) {
        TesselInput &input = **it;
        input.value = FindPtr(input.space, input.ref);
        if (input.value.location == nullptr) {
            YQ_PLUGIN_LOG(LOG_ERROR, __func__, "[tessel] remove in item(%s), because can't find ptr",
                          input.ref.c_str());
            it = m_inputs.erase(it);
        } else {
            ++it;
        }
    }
}

// Reads the operand text as "space.rest". The index of the space name in the list becomes the
// space passed to FindPtr: for example, "var.count" gives index 1 and the name "count", and
// "object.title.text" gives index 2 and "title.text".
bool TesselContext::ResolveOperand(TesselOperand &operand) {
    const size_t dot = operand.text.find('.');
    if (dot == std::string::npos) {
        YQ_PLUGIN_LOG(LOG_ERROR, __func__, "[tessel] ref string(%s) error", operand.text.c_str());
        return false;
    }
    const std::string space = operand.text.substr(0, dot);
    const char *spaces[] = {"constant", "var", "object"};
    int index = -1;
    for (int i = 0; i < 3; ++i) {
        if (space.size() <= kTesselMaxRefPart && space == spaces[i]) {
            index = i;
        }
    }
    if (index < 0) {
        YQ_PLUGIN_LOG(LOG_ERROR, __func__, "[tessel] ref string(%s) must be {constant|var|object}",
                      operand.text.c_str());
        return false;
    }
    operand.space = index;
    operand.value = FindPtr(index, operand.text.substr(dot + 1));
    return operand.value.location != nullptr;
}

void TesselContext::ResolveFunctions() {
    // An empty action name is accepted and leaves the pointer null, which Apply treats as nothing
    // to do.
    auto findAction = [&](const std::string &name, const TesselAction *&out) {
        if (name.empty()) {
            return true;
        }
        for (const auto &a : m_actions) {
            if (a->name == name) {
                out = a.get();
                return true;
            }
        }
        YQ_PLUGIN_LOG(LOG_ERROR, __func__, "[tessel] Can't find action(%s)", name.c_str());
        return false;
    };
    static const char *const kinds[] = {"equal", "and", "or"};
    for (auto it = m_functions.begin(); it != m_functions.end();) {
        bool ok = true;
        for (auto &c : it->comparisons) {
            // The resolving call comes before "&& ok", so every operand and action is still
            // checked and logged after the first failure.
            ok = ResolveOperand(c.first) && ok;
            ok = ResolveOperand(c.second) && ok;
        }
        ok = findAction(it->trueName, it->onTrue) && ok;
        ok = findAction(it->falseName, it->onFalse) && ok;
        if (ok) {
            ++it;
            continue;
        }
        YQ_PLUGIN_LOG(LOG_ERROR, __func__, "[tessel] remove %s function item(%s)", kinds[int(it->type)],
                      it->name.c_str());
        it = m_functions.erase(it);
    }
}

// data is the context that was registered together with this callback.
void TesselContext::SignalCallback(void *data, calldata_t *cd) {
    static_cast<TesselContext *>(data)->Stage(cd);
}

namespace {

// A text entry of size 0 is a text that is absent.
bool ReadText(calldata_t *cd, const char *key, TesselText &out) {
    // First probes for an entry of size 0, which is read as an absent text. Otherwise the entry is
    // read as a string, and a missing key returns false so the input stays unstaged.
    char none = 0;
    if (calldata_get_data(cd, key, &none, 0)) {
        out.reset();
        return true;
    }
    const char *text = nullptr;
    if (!calldata_get_string(cd, key, &text) || text == nullptr) {
        return false;
    }
    out = std::string(text);
    return true;
}

} // namespace

void TesselContext::Stage(calldata_t *cd) {
    if (m_inputs.empty()) {
        YQ_PLUGIN_LOG(LOG_ERROR, __func__, "[tessel] in list is null for signal callback");
        return;
    }
    for (const auto &in : m_inputs) {
        TesselInput &input = *in;
        const TesselKind kind = input.value.kind;
        // Numbers arrive as 8-byte values and are narrowed: 300 staged into a Byte input becomes
        // 44. A new value stages only when it differs from the last staged value.
        if (kind == TesselKind::Byte || kind == TesselKind::Int) {
            int64_t number = 0;
            if (!calldata_get_data(cd, input.ref.c_str(), &number, sizeof(number))) {
                continue;
            }
            std::lock_guard<std::mutex> lock(input.mutex);
            if (kind == TesselKind::Byte && input.stagedByte != uint8_t(number)) {
                input.stagedByte = uint8_t(number);
                input.staged = true;
            } else if (kind == TesselKind::Int && input.stagedInt != int32_t(number)) {
                input.stagedInt = int32_t(number);
                input.staged = true;
            }
        } else if (kind == TesselKind::Text) {
            TesselText text;
            if (!ReadText(cd, input.ref.c_str(), text)) {
                continue;
            }
            std::lock_guard<std::mutex> lock(input.mutex);
            // No staged text differs from any text.
            if (!input.stagedText || !text || *input.stagedText != *text) {
                input.stagedText = std::move(text);
                input.staged = true;
            }
        }
    }
}

void TesselContext::Apply(const TesselAction *action) {
    if (action == nullptr) {
        return;
    }
    // Each item updates the entry that has the same hash or appends a new one, so a later action
    // in the same evaluation overrides an earlier one.
    for (size_t i = 0; i < action->items.size(); ++i) {
        const uint32_t hash = action->hashes[i];
        const bool visible = action->items[i].second;
        auto it = std::find_if(m_display.begin(), m_display.end(), [&](const auto &e) { return e.first == hash; });
        if (it != m_display.end()) {
            it->second = visible;
        } else {
            m_display.emplace_back(hash, visible);
        }
    }
}

// Each reference has the form "object.property". An object is rebuilt only when the property
// affects its rendered form for its type: for example, "title.color.A" rebuilds a Font but not an
// Image. The rebuilt list ensures an object changed through several properties is rebuilt once per
// pass. Failed objects are dropped only after the loop, so m_objects does not change while it is
// being walked.
void TesselContext::RebuildChanged(const std::vector<std::string> &refs) {
    std::vector<const TesselObject *> rebuilt;
    std::vector<const TesselObject *> failed;
    for (const std::string &ref : refs) {
        const size_t dot = ref.find('.');
        const std::string name = ref.substr(0, dot);
        const std::string property = dot == std::string::npos ? std::string() : ref.substr(dot + 1);
        for (const auto &o : m_objects) {
            if (o->name != name || std::find(rebuilt.begin(), rebuilt.end(), o.get()) != rebuilt.end()) {
                continue;
            }
            static const char *const image[] = {"path", "geometry"};
            static const char *const font[] = {"size",    "text",    "pos.w",   "pos.h",
                                               "color.R", "color.G", "color.B", "color.A"};
            static const char *const pattern[] = {
                "pos.w", "pos.h", "color.R", "color.G", "color.B", "color.A", "property.border_radius"};
            auto in = [&](auto &list) {
                return std::any_of(std::begin(list), std::end(list), [&](const char *p) { return property == p; });
            };
            const bool shapes = (o->type == TesselObjectType::Image && in(image)) ||
                                (o->type == TesselObjectType::Font && in(font)) ||
                                (o->type == TesselObjectType::Pattern && in(pattern));
            if (shapes) {
                if (!TesselRebuild(*o)) {
                    failed.push_back(o.get());
                }
                rebuilt.push_back(o.get());
            }
            break;
        }
    }
    Drop(failed);
}

// Moves ownership into m_dropped. Pointers that are no longer in m_objects, such as one listed
// twice, are skipped.
void TesselContext::Drop(const std::vector<const TesselObject *> &objects) {
    for (const TesselObject *object : objects) {
        const auto it = std::find_if(m_objects.begin(), m_objects.end(),
                                     [object](const TesselObjectPtr &o) { return o.get() == object; });
        if (it == m_objects.end()) {
            continue;
        }
        YQ_PLUGIN_LOG(LOG_ERROR, __func__, "[tessel] object(%s) dropped", object->name.c_str());
        // Inputs and rules still point into it: it leaves the drawing list
        // but lives as long as the context.
        m_dropped.push_back(std::move(*it));
        m_objects.erase(it);
    }
}

bool TesselContext::Evaluate(bool sourceActive) {
    // Cleared on every call, so visibility comes only from this evaluation's actions or, when none
    // apply, from the object's own display flag.
    m_display.clear();
    std::vector<std::string> changed;
    for (const auto &in : m_inputs) {
        TesselInput &input = *in;
        std::lock_guard<std::mutex> lock(input.mutex);
        if (!input.staged) {
            continue;
        }
        switch (input.value.kind) {
        case TesselKind::Byte:
            *static_cast<uint8_t *>(input.value.location) = input.stagedByte;
            break;
        case TesselKind::Int:
            *static_cast<int32_t *>(input.value.location) = input.stagedInt;
            break;
        case TesselKind::Text:
            *static_cast<TesselText *>(input.value.location) = input.stagedText;
            break;
        default:
            break;
        }
        input.staged = false;
        // Only object inputs can change what an object renders, so only they are queued for a
        // rebuild.
        if (input.space == kSpaceObject) {
            changed.push_back(input.ref);
        }
    }
    RebuildChanged(changed);
    // Constants are refreshed before the rules read them.
    m_constants.RefreshStatus(sourceActive);
    for (const TesselFunction &f : m_functions) {
        // Equal and And start true and fail at the first mismatch, while Or starts false and
        // succeeds at the first match. For example, an Or with a failed "equal" comparison and a
        // satisfied "non_equal" comparison holds.
        bool holds = f.type != TesselRuleType::Or;
        for (const TesselComparison &c : f.comparisons) {
            bool ok = true;
            const bool equal = TesselCompare(c.first.value, c.second.value, ok);
            if (!ok) {
                YQ_PLUGIN_LOG(LOG_ERROR, __func__, "[tessel] Failed to compare type1(%d) with type2(%d)",
                              int(c.first.value.kind), int(c.second.value.kind));
                // A comparison that cannot be made ends the evaluation at once, leaving later
                // functions unapplied and m_display only partly filled.
                return false;
            }
            const bool match = equal == c.expected;
            if (f.type == TesselRuleType::Or) {
                if (match) {
                    holds = true;
                    break;
                }
            } else if (!match) {
                holds = false;
                break;
            }
        }
        Apply(holds ? f.onTrue : f.onFalse);
    }
    return true;
}

void TesselContext::RebuildAll() {
    std::vector<const TesselObject *> failed;
    for (const auto &o : m_objects) {
        // Objects that fail are collected and dropped after the loop, so m_objects is not changed
        // while it is iterated.
        if (!TesselRebuild(*o)) {
            failed.push_back(o.get());
        }
    }
    Drop(failed);
}

bool TesselContext::Visible(const TesselObject &object) const {
    // The first entry with a matching hash decides. Without one, the object's own display flag
    // does.
    const uint32_t hash = TesselNameHash(object.name);
    for (const auto &e : m_display) {
        if (e.first == hash) {
            return e.second;
        }
    }
    return object.display;
}

void TesselContext::Draw(float width, float height) {
    // Objects are drawn in ascending level order, and dropped objects are not drawn.
    for (const auto &o : m_objects) {
        if (Visible(*o)) {
            TesselDraw(*o, width, height);
        }
    }
}
