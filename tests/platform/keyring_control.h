#pragma once
// Locking and unlocking the throw-away keyring that with_keyring.sh sets up.
#include <libsecret/secret.h>

#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "support/process.h"

namespace ledgora::testing {

// Asked afresh over D-Bus; libsecret's proxies may hold a stale value.
inline bool DefaultKeyringLocked() {
  auto r = RunProcess({"/usr/bin/gdbus", "call", "--session", "--dest", "org.freedesktop.secrets",
                       "--object-path", "/org/freedesktop/secrets/aliases/default", "--method",
                       "org.freedesktop.DBus.Properties.Get", "org.freedesktop.Secret.Collection",
                       "Locked"});
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  return r.out.find("true") != std::string::npos;
}

inline void LockDefaultKeyring() {
  GError* err = nullptr;
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &err);
  ASSERT_TRUE(service) << (err ? err->message : "");
  SecretCollection* c = secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT,
                                                         SECRET_COLLECTION_NONE, nullptr, &err);
  g_object_unref(service);
  ASSERT_TRUE(c) << (err ? err->message : "");
  GList* objects = g_list_append(nullptr, c);
  gint n = secret_service_lock_sync(nullptr, objects, nullptr, nullptr, &err);
  g_list_free(objects);
  g_object_unref(c);
  ASSERT_EQ(n, 1) << (err ? err->message : "");
  ASSERT_TRUE(DefaultKeyringLocked());
}

// Unlocking over D-Bus would need a person at a prompt; a replacement daemon
// given the keyring password on standard input opens it again.
inline void UnlockDefaultKeyring() {
  auto r = RunProcess({"/bin/sh", "-c",
                       "printf '%s' keyring-password-for-tests | "
                       "gnome-keyring-daemon --replace --unlock --components=secrets"});
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  // libsecret keeps talking to the daemon that was replaced otherwise.
  secret_service_disconnect();
  for (int i = 0; i < 100 && DefaultKeyringLocked(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_FALSE(DefaultKeyringLocked());
}

}  // namespace ledgora::testing
