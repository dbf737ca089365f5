#include "netlib/error_text.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>

#include "common/text.h"
#include "netlib/error_code.h"

namespace vantrel::netlib {
namespace {

constexpr std::size_t kTextCount = 1 - NET_ERR_UNDEFINED;

constexpr std::array<std::string_view, kTextCount> kTexts{
    "0 , 操作成功",
    "-1, 操作失败",
    "-2, 发送请求失败",
    "-3, 接收请求失败",
    "-4, 连接请求失败",
    "-5, 参数初始化错误或者无效参数",
    "-6, 文件不存在",
    "-7, 超时",
    "-8, 重复操作",
    "-9, 没有清除内存",
    "-10, 任务未初始化",
    "-11, 未下载到数据",
    "-12, 种子错误",
    "-13, 磁盘空间不足",
    "-14, 创建任务失败",
    "-15, 传递进来的buffer空间大小不够",
    "-16, 文件已经存在",
    "-17, 任务已经存在",
    "-18, 终端和Lintrove.dll的版本不一致",
    "-19, 直播频道已经被删除了",
    "-20, 该任务已经设置了防盗链",
    "-21, 该任务非P2P任务,没有比特位信息",
    "-22, 创建保存到本地的文件失败",
    "没有找到匹配导出条件的文件, 可能原因:\r\n"
    " a.对象不存在,或文件后缀不是视频格式;  \r\n"
    " b.还在发布过程中,发布进度显示未完成; \r\n"
    " c.刚发布完不超过10分钟,数据尚未同步; \r\n"
    " d.本服务器已存在相同的已发布文件(通过导出全部地址搜索文件大小字段来辨别).",
    "未定义网络错误类型",
};

}  // namespace

const char* ErrorText(int code) {
    static const auto gbkTexts = [] {
        std::array<std::string, kTextCount> texts;
        std::ranges::transform(kTexts, texts.begin(), Gbk);
        return texts;
    }();
    return gbkTexts[std::min<std::size_t>(std::llabs(code), kTextCount - 1)].c_str();
}

}  // namespace vantrel::netlib
