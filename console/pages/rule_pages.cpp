#include "console/pages/rule_pages.h"

#include "common/server_file_limits.h"
#include "common/text.h"
#include "console/model/server_files.h"
#include "console/pages/resource_ids.h"
#include "ui/message_box.h"

namespace vantrel::console {

template <class Rule>
void RulePage<Rule>::InitRules(std::initializer_list<ui::ListView::Column> columns, std::vector<int> inputIds,
                               int addId) {
    list_ = ui::ListView(Item(IDC_RULE_LIST), columns);
    inputIds_ = std::move(inputIds);

    OnCommand(IDC_RULES_ACTIVE, [this] { ApplyEnablingRule(); });
    OnCommand({IDC_RULES_ALLOW, IDC_RULES_DENY}, [this] {
        if (ReadControls()) {
            FillList();
        }
    });
    OnCommand(addId, [this] { AddRule(); });
    OnCommand(IDC_DELETE_RULE, [this] { DeleteRule(); });

    isActive_ = rules_.isActive;
    mode_ = rules_.allow_deny;
    WriteControls();
    ApplyEnablingRule();
    FillList();
}

template <class Rule>
void RulePage<Rule>::Exchange(ui::DataExchange& exchange) {
    exchange.Check(IDC_RULES_ACTIVE, isActive_);
    exchange.Radio({IDC_RULES_ALLOW, IDC_RULES_DENY}, mode_);
}

template <class Rule>
void RulePage<Rule>::ApplyEnablingRule() {
    if (ReadControls()) {
        Enable({IDC_RULES_ALLOW, IDC_RULES_DENY, IDC_DELETE_RULE}, isActive_ != 0);
        for (const int id : inputIds_) {
            Enable({id}, isActive_ != 0);
        }
    }
}

template <class Rule>
void RulePage<Rule>::FillList() {
    list_.Clear();
    int number = 0;
    for (const Rule& rule : rules_.List(mode_)) {
        std::vector<std::string> cells = Cells(rule);
        cells.insert(cells.begin(), std::to_string(++number));
        list_.AppendRow(cells);
    }
}

template <class Rule>
void RulePage<Rule>::AddRule() {
    if (!ReadControls()) {
        return;
    }
    if (const std::optional<Rule> rule = EnteredRule()) {
        std::vector<Rule>& rules = rules_.List(mode_);
        rules.push_back(*rule);
        if (!FitsTheServer()) {
            rules.pop_back();
            return;
        }
        OnListChanged();
    }
}

template <class Rule>
void RulePage<Rule>::DeleteRule() {
    if (!ReadControls()) {
        return;
    }
    const std::vector<int> rows = list_.SelectedRows();
    std::vector<Rule>& rules = rules_.List(mode_);
    if (rows.empty() || rows.front() >= std::ssize(rules)) {
        Hint(L"请在下面列表中选中一项,再点'删除'按钮");
    } else if (ui::AskYesNo(Handle(), L"确实要删除选中项吗？", kHintCaption)) {
        rules.erase(rules.begin() + rows.front());
        OnListChanged();
    }
}

template <class Rule>
void RulePage<Rule>::OnListChanged() {
    FillList();
    if (FitsTheServer() && !WriteRuleFile()) {
        Hint(kSaveFailedText);
    }
}

// The server reads the start of the file only, and would pass over the rest without a word.
template <class Rule>
bool RulePage<Rule>::FitsTheServer() const {
    if (RuleFileText().size() <= kMaxRuleFileSize) {
        return true;
    }
    Hint(L"规则文件不能超过" + std::to_wstring(kMaxRuleFileSize) +
         L"字节(服务器只读取这么多),请删除部分规则");
    return false;
}

template <class Rule>
SettingsTab::SaveResult RulePage<Rule>::SaveSettings() {
    if (!ReadControls()) {
        return SaveResult::Refused;
    }
    rules_.isActive = isActive_;
    rules_.allow_deny = mode_;
    if (!FitsTheServer()) {
        return SaveResult::Refused;
    }
    return WriteRuleFile() ? SaveResult::Saved : SaveResult::NotWritten;
}

template class RulePage<IpRangeRecord>;
template class RulePage<std::string>;

CIpRulePage::CIpRulePage(ConsoleState& state) : RulePage(IDD_IP_RULES, state, state.store.ipRules) {}

void CIpRulePage::OnInitDialog() {
    InitRules({{L"序号", 100}, {L"IP 起始地址", 250}, {L"IP 结束地址", 250}},
              {IDC_RANGE_START, IDC_RANGE_END, IDC_ADD_RANGE}, IDC_ADD_RANGE);
}

void CIpRulePage::Exchange(ui::DataExchange& exchange) {
    RulePage::Exchange(exchange);
    exchange.Address(IDC_RANGE_START, range_.start);
    exchange.Address(IDC_RANGE_END, range_.end);
}

std::vector<std::string> CIpRulePage::Cells(const IpRangeRecord& range) const {
    return {range.start.ToString(), range.end.ToString()};
}

bool CIpRulePage::WriteRuleFile() const {
    return WriteIpRuleFile(Store());
}

std::string CIpRulePage::RuleFileText() const {
    return IpRuleFileText(Store().ipRules);
}

CTrustDomainPage::CTrustDomainPage(ConsoleState& state)
    : RulePage(IDD_TRUSTED_DOMAINS, state, state.store.domainRules) {}

void CTrustDomainPage::OnInitDialog() {
    InitRules({{L"序号", 100}, {L"域名地址", 400}}, {IDC_HOST, IDC_ADD_HOST}, IDC_ADD_HOST);
}

void CTrustDomainPage::Exchange(ui::DataExchange& exchange) {
    RulePage::Exchange(exchange);
    exchange.Text(IDC_HOST, host_);
}

std::optional<std::string> CTrustDomainPage::EnteredRule() const {
    if (Trim(host_).empty()) {
        Hint(L"域名不能为空！");
        return std::nullopt;
    }
    // The server would take the entry for the end of its list, or for another host.
    if (!IsRuleHost(host_)) {
        Hint(L"域名不能是 end,也不能含有控制字符,请重新输入");
        return std::nullopt;
    }
    return host_;
}

bool CTrustDomainPage::WriteRuleFile() const {
    return WriteDomainRuleFile(Store());
}

std::string CTrustDomainPage::RuleFileText() const {
    return DomainRuleFileText(Store().domainRules);
}

}  // namespace vantrel::console
