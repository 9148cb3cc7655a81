#pragma once

#include <QString>

namespace sp {

// The key the two check tools list by: the main merchant code, or the article number (货号)
// for the association choices built on it (6 to 8).
class CheckKey final
{
public:
    CheckKey() = delete;

    static bool byArticleNumber(int association) { return association >= 6 && association <= 8; }
    // The key column of TB_Source, TB_Source_Stock and TB_Object.
    static QString column(int association);
    // The caption of the key columns: "主商家编码" or "货号".
    static QString caption(int association);
};

} // namespace sp
