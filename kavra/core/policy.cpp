/*
 * Hands out one shared default policy, built once on first use.
 */
#include "kavra/core/policy.h"

namespace kavra {

std::shared_ptr<const CardPolicy> HealthyPolicy() {
    static const std::shared_ptr<const CardPolicy> healthy = std::make_shared<const CardPolicy>();
    return healthy;
}

}  // namespace kavra
