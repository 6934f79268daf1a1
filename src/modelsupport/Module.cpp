/*
 * Walks a tree of modules depth first, a module's own parameters before its children, extending
 * the key path by one name per level. Loading stops at the first error and leaves what was already
 * filled in place.
 */
#include "modelsupport/Module.h"

Result<void, WeightLoadingError> Module::load(const WeightMap& weights, const std::string& prefix)
{
    if (auto own = loadParameters(weights, prefix); !own) return own;
    for (const auto& [name, child] : m_children)
        if (auto loaded = child->load(weights, joinKey(prefix, name)); !loaded) return loaded;
    return {};
}

Result<void, WeightLoadingError> Module::loadParameters(const WeightMap& weights, const std::string& prefix)
{
    for (const auto& [name, parameter] : m_parameters) {
        const std::string key = joinKey(prefix, name);
        auto found = parameter->loadFrom(weights, key);
        if (!found) return unexpected(std::move(found).error());
        // An absent key comes back as a false value, not as an error, so whether that is
        // acceptable is decided here.
        if (!*found && parameter->isRequired())
            return unexpected(WeightLoadingError{WeightLoadingError::Kind::MissingRequiredWeight, key});
    }
    return {};
}

void Module::visitParameters(const std::function<void(const std::string&, Parameter&)>& visit, const std::string& prefix)
{
    for (const auto& [name, parameter] : m_parameters) visit(joinKey(prefix, name), *parameter);
    for (const auto& [name, child] : m_children) child->visitParameters(visit, joinKey(prefix, name));
}
