// A hand-built tag list for the movie index and collector tests: the tags it makes are owned here,
// the list refers to them in order.
#pragma once

#include "swf/SwfMovieIndex.h"
#include "swf/SwfPlacement.h"
#include "swf/SwfShape.h"
#include "swf/SwfStyles.h"

#include <memory>
#include <utility>
#include <vector>

class HandBuiltTags {
public:
    // A tag appended to the list.
    template <typename T, typename... Args> T* Add(Args&&... args) {
        owned_.push_back(std::make_unique<T>(std::forward<Args>(args)...));
        T* tag = static_cast<T*>(owned_.back().get());
        list.push_back(tag);
        return tag;
    }
    // A tag kept alive but not put in the list.
    template <typename T, typename... Args> T* Loose(Args&&... args) {
        owned_.push_back(std::make_unique<T>(std::forward<Args>(args)...));
        return static_cast<T*>(owned_.back().get());
    }
    // A shape whose fill style array holds fills of the given types and bitmap ids; newFills adds
    // a style-change record with those new fill styles.
    DefineShapeTag* Shape(UI16 id, std::vector<std::pair<UI8, UI16>> fills,
                          std::vector<std::pair<UI8, UI16>> newFills = {},
                          UI8 changeFlags = kStateNewStyles) {
        auto* tag = Add<DefineShapeTag>();
        tag->SetCharacterId(id);
        auto* shape = new SwfShapeWithStyle(false);
        shape->fillStyles.reset(MakeFills(fills));
        shape->lineStyles.reset(new LineStyleArray(false));
        if (!newFills.empty()) {
            auto* change = new StyleChangeRecord(changeFlags, shape);
            change->newFillStyles.reset(MakeFills(newFills));
            change->newLineStyles.reset(new LineStyleArray(false));
            shape->AddRecord(change);
        }
        shape->AddRecord(new EndShapeRecord());
        tag->SetShape(shape);
        return tag;
    }
    PlaceObject2Tag* Place2(UI16 id, UI16 depth, TagList* into = nullptr) {
        auto* tag = into ? Loose<PlaceObject2Tag>() : Add<PlaceObject2Tag>();
        tag->SetCharacterId(id);
        tag->depth = depth;
        if (into) {
            into->push_back(tag);
        }
        return tag;
    }

    TagList list;

private:
    static FillStyleArray* MakeFills(const std::vector<std::pair<UI8, UI16>>& fills) {
        auto* array = new FillStyleArray(false);
        for (const auto& [type, bitmap] : fills) {
            auto* style = new FillStyle(false);
            if (type == kFillSolid) {
                style->colour.reset(new SwfRgb());
            } else {
                style->SetBitmapFill(type, bitmap, new SwfMatrix());
            }
            array->Add(style);
        }
        return array;
    }

    std::vector<std::unique_ptr<SwfTag>> owned_;
};
