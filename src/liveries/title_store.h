#pragma once
// The one store of installed livery titles. Every title the livery index has ever held lives here, once,
// until the process ends; the index, its maps, the registration-code map, the special liveries, aircraft
// records, the engine's livery cache and the list of titles the simulator refused all hold views into it.
// Because nothing is ever taken out, a view stays valid however often the liveries are processed again
// (a rescan followed by a restart), and equal titles always give the same view.
#include <cstddef>
#include <memory>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace orv {

// A livery title as the program passes it around: a view into the title store.
using TitleView = std::string_view;

class TitleStore {
  public:
    TitleStore() = default;
    TitleStore(const TitleStore&) = delete;
    TitleStore& operator=(const TitleStore&) = delete;
    ~TitleStore() = default;

    // The stored title equal to the text, stored now when it is new. The empty text gives the empty view.
    TitleView intern(std::string_view text);
    // The stored title equal to the text; the empty view when it was never stored.
    [[nodiscard]] TitleView find(std::string_view text) const;
    // Distinct titles held, and the bytes their texts take.
    [[nodiscard]] std::size_t size() const { return m_titles.size(); }
    [[nodiscard]] std::size_t textBytes() const { return m_textBytes; }

  private:
    // Texts are copied into blocks that are never moved or freed; a title longer than a block gets one of
    // its own.
    static constexpr std::size_t kBlockBytes = 64 * 1024;

    std::vector<std::unique_ptr<char[]>> m_blocks;
    std::size_t m_blockUsed = kBlockBytes;  // bytes used of the last block; full before the first
    std::size_t m_textBytes = 0;
    std::unordered_set<std::string_view> m_titles;  // views into the blocks
};

// The store of the process. It is made at the first call and never destroyed, so that views held by
// globals of other libraries stay valid until the very end. Written only by the start-up thread (the
// livery processing); views are read from any thread.
TitleStore& gf_titleStore();

}  // namespace orv
