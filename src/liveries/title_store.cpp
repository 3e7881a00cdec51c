#include "liveries/title_store.h"

#include <algorithm>

namespace orv {

TitleView TitleStore::intern(std::string_view text) {
    if (text.empty()) {
        return {};
    }
    if (const auto it = m_titles.find(text); it != m_titles.end()) {
        return *it;
    }
    char* at = nullptr;
    if (text.size() > kBlockBytes) {
        // A block of its own, kept before the current one so that the current one stays the last.
        auto block = std::make_unique<char[]>(text.size());
        at = block.get();
        m_blocks.insert(m_blocks.end() - (m_blocks.empty() ? 0 : 1), std::move(block));
    } else {
        if (kBlockBytes - m_blockUsed < text.size()) {
            m_blocks.push_back(std::make_unique<char[]>(kBlockBytes));
            m_blockUsed = 0;
        }
        at = m_blocks.back().get() + m_blockUsed;
        m_blockUsed += text.size();
    }
    std::copy(text.begin(), text.end(), at);
    m_textBytes += text.size();
    return *m_titles.insert(TitleView(at, text.size())).first;
}

TitleView TitleStore::find(std::string_view text) const {
    const auto it = m_titles.find(text);
    return it == m_titles.end() ? TitleView() : *it;
}

TitleStore& gf_titleStore() {
    // Never destroyed: views into it may be held by any global until the process ends.
    static TitleStore* const store = new TitleStore();
    return *store;
}

}  // namespace orv
