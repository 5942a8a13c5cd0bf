/*
 * Looks up a compiled-in resource by a linear scan of the table, returning the first entry that
 * matches both number and type.
 */
#include "module/support/resources.h"

#include <cstring>

const EmbeddedResource* FindEmbeddedResource(const char* type, unsigned number) {
    if (type == nullptr) return nullptr;
    for (std::size_t i = 0; i < g_embeddedResourceCount; ++i) {
        const EmbeddedResource& r = g_embeddedResources[i];
        if (r.number == number && std::strcmp(r.type, type) == 0) return &r;
    }
    return nullptr;
}
