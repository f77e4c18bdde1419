#pragma once

#include "TesselConstants.h"
#include "TesselObject.h"

#include <obs.h>

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

// One input the "input_value" signal may change: the value is staged on the
// sender's thread and written at the next evaluation.
struct TesselInput {
    std::string ref; // also the calldata key
    int space = kSpaceVar;
    TesselValueRef value;
    std::mutex mutex;
    TesselText stagedText;
    uint8_t stagedByte = 0;
    int32_t stagedInt = 0;
    bool staged = false;
};

struct TesselVar {
    std::string name;
    TesselKind kind = TesselKind::Int;
    int32_t number = 0;
    TesselText text;
};

struct TesselAction {
    std::string name;
    std::vector<std::pair<std::string, bool>> items;
    std::vector<uint32_t> hashes;
};

struct TesselOperand {
    std::string text;
    int space = kSpaceConstant;
    TesselValueRef value;
};

struct TesselComparison {
    bool expected = true;
    TesselOperand first;
    TesselOperand second;
};

enum class TesselRuleType : int { Equal = 0, And = 1, Or = 2 };

struct TesselFunction {
    std::string name;
    TesselRuleType type = TesselRuleType::Equal;
    std::vector<TesselComparison> comparisons;
    std::string trueName;
    std::string falseName;
    const TesselAction *onTrue = nullptr;
    const TesselAction *onFalse = nullptr;
};

// The rule context of one overlay filter: the configuration read once at
// creation, the inputs, and the visibility each evaluation decides.
class TesselContext {
public:
    // Null when the FreeType library cannot be had.
    static std::unique_ptr<TesselContext> Create();
    ~TesselContext();
    TesselContext(const TesselContext &) = delete;
    TesselContext &operator=(const TesselContext &) = delete;

    // Reads the configuration (objects, variables, inputs, actions, rules)
    // and resolves the references; image names resolve under imageFolder.
    void Load(obs_data_t *data, const std::string &imageFolder);

    // "input_value" (sender's thread): stages the values of the inputs.
    static void SignalCallback(void *data, calldata_t *cd);
    void Stage(calldata_t *cd);

    // Applies staged values, rebuilds what they shaped, decides visibility.
    bool Evaluate(bool sourceActive);

    void RebuildAll();
    void Draw(float width, float height);
    bool Visible(const TesselObject &object) const;

    const std::vector<TesselObjectPtr> &Objects() const { return m_objects; }
    const std::vector<std::unique_ptr<TesselInput>> &Inputs() const { return m_inputs; }
    const std::vector<TesselFunction> &Functions() const { return m_functions; }
    size_t DisplayCapacity() const { return m_display.capacity(); }

private:
    TesselContext() = default;

    void ReadObjects(obs_data_t *data, const std::string &imageFolder);
    void ReadVars(obs_data_t *data);
    void ReadInputs(obs_data_t *data);
    void ReadActions(obs_data_t *data);
    void ReadFunctions(obs_data_t *data);
    bool ReadFunction(const char *name, obs_data_t *d, TesselFunction &f);
    void ResolveInputs();
    void ResolveFunctions();
    bool ResolveOperand(TesselOperand &operand);
    TesselValueRef FindPtr(int space, const std::string &name);
    void Apply(const TesselAction *action);
    void RebuildChanged(const std::vector<std::string> &refs);
    // Takes objects whose rebuild failed out of the drawing list.
    void Drop(const std::vector<const TesselObject *> &objects);

    bool m_ftHeld = false;
    TesselConstants m_constants;
    std::vector<std::unique_ptr<TesselInput>> m_inputs;
    std::vector<std::unique_ptr<TesselVar>> m_vars;
    std::vector<TesselObjectPtr> m_objects;
    // Objects taken out of drawing; kept because inputs and rules address them.
    std::vector<TesselObjectPtr> m_dropped;
    std::vector<TesselFunction> m_functions;
    std::vector<std::unique_ptr<TesselAction>> m_actions;
    // Sized at load to every name the actions may write, so it never grows
    // while a frame is evaluated.
    std::vector<std::pair<uint32_t, bool>> m_display;
};
