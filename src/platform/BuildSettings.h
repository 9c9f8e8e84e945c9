#pragma once

// Settings fixed when the app is built rather than chosen by the user. A built-in secret is never
// one of them.
namespace BuildSettings {

// The relay endpoint (a web address) written as RELAY_URL into the built-in server's settings file
// when that file names none; the pairing link carries its host to the phone.
inline constexpr char kDefaultRelayUrl[] = "https://relay.tarnvale.app";

// The name of the systemd user unit that runs an external home base (without ".service").
inline constexpr char kLaunchAgentLabel[] = "app.tarnvale.homebase";

// The storage shared between the app and the widget host: the folder name under XDG_DATA_HOME.
inline constexpr char kAppGroupId[] = "tarnvales-group";

// The keychain access group shared with the widget host: the "group" attribute of secret items.
inline constexpr char kKeychainAccessGroup[] = "app.tarnvale.shared";

// The synced key-value store: its file is $XDG_DATA_HOME/Dunmere/cloud/<id>.json.
inline constexpr char kCloudStoreId[] = "app.tarnvale.dunmere";

// The public web page of the Claude Code command-line tool, offered by first-run setup when the
// tool is not installed.
inline constexpr char kClaudeCodePage[] = "https://www.anthropic.com/claude-code";

// The address a home base's mail account sends replies from, named in the settings' e-mail note.
inline constexpr char kMailReplyAddress[] = "mission@tarnvale.app";

// The activity types of an open chat and of a Mission Control screen: the screens that record
// the current activity and the main window that continues one must use the same two.
inline constexpr char kChatActivityType[] = "app.tarnvale.dunmere.chat";
inline constexpr char kScreenActivityType[] = "app.tarnvale.dunmere.screen";

// The product's web site, linked under every Mission Control section (its host is the link's
// title). Empty: no link.
inline constexpr char kProductSiteUrl[] = "https://tarnvale.app";

// The host names of the Claude and Grok web sites: connectors that cannot be added through a home
// base are turned on there, and the add-connector sheet names them.
inline constexpr char kClaudeSiteHost[] = "claude.ai";
inline constexpr char kGrokSiteHost[] = "grok.com";

// The host of the Anthropic Messages API that phone-alone chats talk to (over https, path
// /v1/messages).
inline constexpr char kMessagesApiHost[] = "api.anthropic.com";

// The host of each built-in connector's published remote MCP endpoint, by the connector's name. The
// add-connector sheet offers these when the home base sends no catalogue of its own.
struct McpEndpointHost
{
    const char* name;
    const char* host;
};
inline constexpr McpEndpointHost kMcpEndpointHosts[] = {
    {"asana", "mcp.asana.com"},
    {"atlassian", "mcp.atlassian.com"},
    {"box", "mcp.box.com"},
    {"calcom", "mcp.cal.com"},
    {"canva", "mcp.canva.com"},
    {"cloudflare", "bindings.mcp.cloudflare.com"},
    {"deepwiki", "mcp.deepwiki.com"},
    {"figma", "mcp.figma.com"},
    {"github", "api.githubcopilot.com"},
    {"intercom", "mcp.intercom.com"},
    {"linear", "mcp.linear.app"},
    {"notion", "mcp.notion.com"},
    {"sentry", "mcp.sentry.dev"},
    {"slack", "mcp.slack.com"},
    {"stripe", "mcp.stripe.com"},
    {"supabase", "mcp.supabase.com"},
    {"vercel", "mcp.vercel.com"},
};

} // namespace BuildSettings
