// The client's event callbacks, as the SDK's setters register them.
#include "ImServer.h"

#include <algorithm>

void ImServer::AddRecvNewMsgCallback(ImSdkRecvNewMsgCallback cb, const void *userData) {
    // A null callback is ignored, not stored.
    if (!cb) {
        return;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    // Each function is kept once. Adding it again only replaces its user data, and it keeps its
    // place in the order.
    for (auto &callback : m_callbacks.recv) {
        if (callback.first == cb) {
            callback.second = userData;
            return;
        }
    }
    m_callbacks.recv.emplace_back(cb, userData);
}

void ImServer::RemoveRecvNewMsgCallback(ImSdkRecvNewMsgCallback cb) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto &recv = m_callbacks.recv;
    // Removes by function alone, whatever user data it was added with.
    recv.erase(std::remove_if(recv.begin(), recv.end(), [cb](const auto &callback) { return callback.first == cb; }),
               recv.end());
}

void ImServer::SetGroupTipsCallback(ImSdkGroupTipsCallback cb, const void *userData) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Each of these setters fills a single slot: setting replaces the previous callback, and null
    // turns the event off. Posted tasks read the slot when they run, not when they were posted.
    m_callbacks.groupTips = {cb, userData};
}

void ImServer::SetConvEventCallback(ImSdkConvEventCallback cb, const void *userData) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_callbacks.convEvent = {cb, userData};
}

void ImServer::SetNetworkStatusCallback(ImSdkNetworkStatusCallback cb, const void *userData) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_callbacks.network = {cb, userData};
}

void ImServer::SetKickedOfflineCallback(ImSdkKickedOfflineCallback cb, const void *userData) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_callbacks.kicked = {cb, userData};
}

void ImServer::SetUserSigExpiredCallback(ImSdkUserSigExpiredCallback cb, const void *userData) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_callbacks.sigExpired = {cb, userData};
}
