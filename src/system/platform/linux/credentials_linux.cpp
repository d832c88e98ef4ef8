// Secret Service (GNOME Keyring, KWallet, KeePassXC …) through libsecret.
#include <libsecret/secret.h>

#include <fmt/format.h>

#include "platform/credentials.h"

namespace ledgora::platform {
namespace {

// Items match on service and account only, whatever schema name stored them,
// as the Windows store matches on its target name.
const SecretSchema kSchema = {
    "app.ledgora.Credential",
    SECRET_SCHEMA_DONT_MATCH_NAME,
    {
        {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
    },
};

constexpr const char* kLockedMessage =
    "the system keyring is locked — unlock it (for example by logging in again) and try again";

std::string takeError(GError* err) {
  std::string msg = err && err->message ? err->message : "unknown Secret Service error";
  if (err) g_error_free(err);
  return msg;
}

// A locked keyring answers lookups and deletions as if nothing were stored;
// the default collection's state tells the two apart. Asked over D-Bus each
// time: libsecret's proxies cache properties that change behind them.
Status requireUnlocked() {
  GError* err = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &err);
  if (!bus) return Fail("connect to the session bus: " + takeError(err));
  GVariant* alias = g_dbus_connection_call_sync(
      bus, "org.freedesktop.secrets", "/org/freedesktop/secrets", "org.freedesktop.Secret.Service",
      "ReadAlias", g_variant_new("(s)", "default"), G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE,
      -1, nullptr, &err);
  if (!alias) {
    g_object_unref(bus);
    return Fail("find the default keyring: " + takeError(err));
  }
  const gchar* path = nullptr;
  g_variant_get(alias, "(&o)", &path);
  std::string collection = path;
  g_variant_unref(alias);
  if (collection == "/") {  // no default keyring yet, so nothing is stored in it
    g_object_unref(bus);
    return Ok();
  }
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.secrets", collection.c_str(), "org.freedesktop.DBus.Properties", "Get",
      g_variant_new("(ss)", "org.freedesktop.Secret.Collection", "Locked"), G_VARIANT_TYPE("(v)"),
      G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &err);
  g_object_unref(bus);
  if (!reply) return Fail("read the default keyring: " + takeError(err));
  GVariant* value = nullptr;
  g_variant_get(reply, "(v)", &value);
  bool locked = g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(value);
  g_variant_unref(value);
  g_variant_unref(reply);
  if (locked) return Fail(kLockedMessage);
  return Ok();
}

// Storing replaces only an item written under our own schema name; one that
// another client stored with the same service and account would otherwise
// survive beside it and could be the one a later lookup returns.
Status removeForeignCopies(const std::string& service, const std::string& account) {
  GHashTable* attributes = secret_attributes_build(&kSchema, "service", service.c_str(), "account",
                                                   account.c_str(), nullptr);
  GError* err = nullptr;
  GList* items =
      secret_service_search_sync(nullptr, &kSchema, attributes, SECRET_SEARCH_ALL, nullptr, &err);
  g_hash_table_unref(attributes);
  if (err) return Fail("tidy the stored secret: " + takeError(err));
  Status result = Ok();
  for (GList* l = items; l; l = l->next) {
    auto* item = static_cast<SecretItem*>(l->data);
    GHashTable* found = secret_item_get_attributes(item);
    auto* schema = static_cast<const char*>(g_hash_table_lookup(found, "xdg:schema"));
    bool ours = schema && std::string(schema) == kSchema.name;
    g_hash_table_unref(found);
    if (!ours && result && !secret_item_delete_sync(item, nullptr, &err))
      result = Fail("tidy the stored secret: " + takeError(err));
  }
  g_list_free_full(items, g_object_unref);
  return result;
}

class SecretServiceStore final : public CredentialStore {
 public:
  Result<std::optional<std::string>> Get(std::string_view service,
                                         std::string_view account) const override {
    std::string s(service), a(account);
    GError* err = nullptr;
    SecretValue* value = secret_password_lookup_binary_sync(
        &kSchema, nullptr, &err, "service", s.c_str(), "account", a.c_str(), nullptr);
    if (err) return Fail(takeError(err));
    if (!value) {
      TRY(requireUnlocked());
      return std::optional<std::string>();
    }
    gsize length = 0;
    const gchar* bytes = secret_value_get(value, &length);
    std::string out(bytes, length);
    secret_value_unref(value);
    return std::optional<std::string>(std::move(out));
  }

  Status Set(std::string_view service, std::string_view account,
             std::string_view secret) const override {
    TRY(CheckSecretSize(secret));
    std::string s(service), a(account);
    std::string label = fmt::format("{}:{}", s, a);
    // libsecret copies the bytes into memory it wipes when released.
    SecretValue* value =
        secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain");
    GError* err = nullptr;
    gboolean stored = secret_password_store_binary_sync(
        &kSchema, SECRET_COLLECTION_DEFAULT, label.c_str(), value, nullptr, &err, "service",
        s.c_str(), "account", a.c_str(), nullptr);
    secret_value_unref(value);
    if (err) return Fail(takeError(err));
    if (!stored) {
      TRY(requireUnlocked());
      return Fail("the Secret Service did not store the secret");
    }
    return removeForeignCopies(s, a);
  }

  Result<bool> Delete(std::string_view service, std::string_view account) const override {
    std::string s(service), a(account);
    GError* err = nullptr;
    gboolean removed = secret_password_clear_sync(&kSchema, nullptr, &err, "service", s.c_str(),
                                                  "account", a.c_str(), nullptr);
    if (err) return Fail(takeError(err));
    if (!removed) TRY(requireUnlocked());
    return static_cast<bool>(removed);
  }
};

}  // namespace

std::shared_ptr<CredentialStore> SystemCredentialStore() {
  return std::make_shared<SecretServiceStore>();
}

}  // namespace ledgora::platform
