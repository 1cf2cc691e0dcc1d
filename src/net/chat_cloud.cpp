/*
 * Supplies a fixed list of bare domain names, without scheme or port.
 */
#include "net/chat_cloud.h"

namespace velm::net {

std::vector<std::string> chat_cloud_domains() {
  return {"im.qcloud.com", "im.tencent.cn", "tim.qq.com", "my-imcloud.com"};
}

}  // namespace velm::net
