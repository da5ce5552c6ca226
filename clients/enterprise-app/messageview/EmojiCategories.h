#pragma once

#include <QStringList>

// The emoji picker's eight fixed category lists, in picker order.
class EmojiCategories
{
public:
    enum Category {
        SmileysPeople,
        AnimalsNature,
        FoodDrink,
        Travel,
        Activities,
        Objects,
        Symbols,
        Flags,
    };
    static constexpr int count = 8;

    static QStringList names(Category category);
    // The untranslated title; translate it in the "EmojiFormatter" context.
    static const char *title(Category category);
};
