/*
 * Reads the object-store settings from the Basic section of the application configuration on every
 * call; CosPathStyle counts only when it is exactly 1, and an empty CosDomain falls back to
 * kDefaultDomain.
 */
#include "YqCosSettings.h"

#include "YqConfig.h"

YqCosSettings YqCosSettings::Load() {
    YqConfig *config = YqConfig::GetInstance();
    const auto text = [config](const char *key) {
        return config->GetStringValue(YqConfig::YqCONFIG_APP, "Basic", key);
    };
    YqCosSettings settings;
    settings.strEndpoint = text("CosEndpoint");
    settings.bPathStyle = config->GetIntValue(YqConfig::YqCONFIG_APP, "Basic", "CosPathStyle") == 1;
    settings.strDomain = text("CosDomain");
    if (settings.strDomain.empty()) {
        settings.strDomain = kDefaultDomain;
    }
    settings.strCaBundle = text("CaBundle");
    settings.nReceiveTimeoutMs = config->GetIntValue(YqConfig::YqCONFIG_APP, "Basic", "CosReceiveTimeoutMs");
    return settings;
}
