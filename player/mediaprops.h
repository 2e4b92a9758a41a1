// SPDX-License-Identifier: GPL-2.0-or-later
// The media property list: ID_ values and the native video size, in order of
// first appearance. Needs nothing of the player around it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

// Sender is the object that reports the change: the list itself, or the
// player when the player passes the notification on.
using TMediaPropIndexEvent = std::function<void(void *Sender, int Index)>;

class TMediaProp {
public:
    std::string Name;
    std::string Value;
};

class TMediaPropList {
public:
    TMediaPropList() = default;
    virtual ~TMediaPropList();
    TMediaPropList(const TMediaPropList &) = delete;
    TMediaPropList &operator=(const TMediaPropList &) = delete;

    void SetValue(const std::string &Name, const std::string &Value);
    void Clear();
    int IndexOf(const std::string &Name) const;
    std::string ValueOf(const std::string &Name) const;
    int Count() const { return static_cast<int>(FList.size()); }
    // Throw std::out_of_range for an index outside 0 .. Count-1.
    const std::string &Names(int Index) const;
    const std::string &Values(int Index) const;
    bool ParseLine(const std::string &Line);
    bool ParseVideoOut(const std::string &Line);

    void SetOnChange(TMediaPropIndexEvent Event) { FOnChange = std::move(Event); }

protected:
    virtual void DoChange(int Index);

private:
    std::vector<std::unique_ptr<TMediaProp>> FList;
    TMediaPropIndexEvent FOnChange;
};
