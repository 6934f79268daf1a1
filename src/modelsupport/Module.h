#pragma once

#include "modelsupport/Parameter.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

// Our stand-in for MLX's module base class: a tree of named parameters and named child modules,
// filled from a flat weight map by key paths ("model.layers.3.mlp.gate_proj.weight"). A module
// registers references to its own members, so it is neither copied nor moved; lists of layers
// hold them in unique_ptrs.
class Module {
public:
    Module() = default;
    virtual ~Module() = default;
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    // Fills this module and its descendants from `weights`: parameter p of child c is read from
    // "<prefix>.c.p" (no leading dot when prefix is empty). A required parameter whose key is
    // absent is `missingRequiredWeight` naming the key; an absent optional one stays empty.
    Result<void, WeightLoadingError> load(const WeightMap& weights, const std::string& prefix);

    // Every parameter of the tree with its path of registered names, depth first, in
    // registration order.
    void visitParameters(const std::function<void(const std::string& path, Parameter&)>& visit,
                         const std::string& prefix = {});

    static std::string joinKey(const std::string& prefix, const std::string& name)
    {
        return prefix.empty() ? name : prefix + "." + name;
    }

protected:
    void registerParameter(std::string name, Parameter& parameter) { m_parameters.emplace_back(std::move(name), &parameter); }
    void registerChild(std::string name, Module& child) { m_children.emplace_back(std::move(name), &child); }
    // Reads this module's own parameters; the quantized layers read their stored triple instead.
    virtual Result<void, WeightLoadingError> loadParameters(const WeightMap& weights, const std::string& prefix);

    const std::vector<std::pair<std::string, Parameter*>>& parameters() const { return m_parameters; }

private:
    std::vector<std::pair<std::string, Parameter*>> m_parameters;
    std::vector<std::pair<std::string, Module*>> m_children;
};
