// The two settings tabs that edit a rule set. A change of a list reaches the server's file at once;
// the switch and the mode reach it, and everything reaches the running server, on a save.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "console/pages/settings_tab.h"
#include "ui/controls.h"

namespace vantrel::console {

template <class Rule>
class RulePage : public SettingsTab {
public:
    SaveResult SaveSettings() override;

protected:
    RulePage(int templateId, ConsoleState& state, RuleSet<Rule>& rules)
        : SettingsTab(templateId, state), rules_(rules) {}

    // `inputIds` are the controls that make a new rule, `addId` among them.
    void InitRules(std::initializer_list<ui::ListView::Column> columns, std::vector<int> inputIds, int addId);
    void Exchange(ui::DataExchange& exchange) override;

private:
    // What the input controls hold, or nothing when the provider has been told that it will not do.
    virtual std::optional<Rule> EnteredRule() const = 0;
    // The cells that follow the running number.
    virtual std::vector<std::string> Cells(const Rule& rule) const = 0;
    virtual bool WriteRuleFile() const = 0;
    virtual std::string RuleFileText() const = 0;

    // Tells the provider when the file would be longer than the server reads.
    bool FitsTheServer() const;
    void ApplyEnablingRule();
    void FillList();
    void AddRule();
    void DeleteRule();
    void OnListChanged();

    RuleSet<Rule>& rules_;
    std::uint32_t isActive_ = 0;
    RuleMode mode_ = RuleMode::Allow;  // also selects the list that is shown
    std::vector<int> inputIds_;
    ui::ListView list_;
};

class CIpRulePage : public RulePage<IpRangeRecord> {
public:
    explicit CIpRulePage(ConsoleState& state);
    netlib::NetErrorCode InformServer() override { return Lintrove().ReloadIpRules(); }

private:
    void OnInitDialog() override;
    void Exchange(ui::DataExchange& exchange) override;
    std::optional<IpRangeRecord> EnteredRule() const override { return range_; }
    std::vector<std::string> Cells(const IpRangeRecord& range) const override;
    bool WriteRuleFile() const override;
    std::string RuleFileText() const override;

    IpRangeRecord range_;
};

class CTrustDomainPage : public RulePage<std::string> {
public:
    explicit CTrustDomainPage(ConsoleState& state);
    netlib::NetErrorCode InformServer() override { return Lintrove().ReloadDomainRules(); }

private:
    void OnInitDialog() override;
    void Exchange(ui::DataExchange& exchange) override;
    std::optional<std::string> EnteredRule() const override;
    std::vector<std::string> Cells(const std::string& host) const override { return {host}; }
    bool WriteRuleFile() const override;
    std::string RuleFileText() const override;

    std::string host_;
};

}  // namespace vantrel::console
