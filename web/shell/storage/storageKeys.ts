/** Every key the front end stores, one property per key. No module spells a key itself. */
export const StorageKeys = {
  bestBaseUrl: 'best_base_url',
  accessToken: 'access_token',
  refreshToken: 'refresh_token',
  userSig: 'user_sig',
  imUserId: 'im_user_id',
  userInfoCache: 'user_info_cache',
  lastGrantType: 'last_grant_type',
  autoLoginEnabled: 'auto_login_enabled',
  autoLoginUserId: 'auto_login_user_id',
  activeUserId: 'active_user_id',

  rememberedAccounts: 'remembered_accounts',
  selectedUsername: 'selected_username',
  rememberedEmail: 'remembered_email',
  protocolAgreed: 'protocol_agreed',
  registerPrefetchConfig: 'register_prefetch_config',
  registerPrefetchCaptcha: 'register_prefetch_captcha',
  imBootstrapConfigCache: 'im_bootstrap_config_cache',
  appFeatureConfigCache: 'app_feature_config_cache',

  lockScreenEnabled: 'lock_screen_enabled',
  lockScreenPassword: 'lock_screen_password',
  lockScreenHint: 'lock_screen_hint',

  windowCloseAction: 'window_close_action',
  windowCloseNoPrompt: 'window_close_no_prompt',
  escCloseEnabled: 'esc_close_enabled',
  privacyShowReadStatus: 'privacy_show_read_status',
  privacyShowOnlineStatus: 'privacy_show_online_status',
  privacyShowSelfAvatar: 'privacy_show_self_avatar',
  privacyShowCareShortcut: 'privacy_show_care_shortcut',
  privacyFriendAllowType: 'privacy_friend_allow_type',
  privacyMomentsVisibleDays: 'privacy_moments_visible_days',
  messageSendShortcut: 'message_send_shortcut',
  desktopMediaPermissionResetPending: 'desktop_media_permission_reset_pending',
  audioMessageRecordingPreferredMicrophoneId: 'audio_message_recording_preferred_microphone_id',
  audioMessageRecordingDeviceCatalog: 'audio_message_recording_device_catalog',

  notificationSoundEnabled: 'notification_sound_enabled',
  notificationSoundKey: 'notification_sound_key',
  notificationCallSoundKey: 'notification_call_sound_key',
  notificationSoundOptionsCache: 'notification_sound_options_cache',
  notificationSoundSettingsCache: 'notification_sound_settings_cache',
  notificationSoundCacheSyncedAt: 'notification_sound_cache_synced_at',
  desktopIncomingCallWindowEnabled: 'desktop_incoming_call_window_enabled',
  callPreferredMicrophoneId: 'call_preferred_microphone_id',
  callPreferredCameraId: 'call_preferred_camera_id',
  callDeviceCatalog: 'call_device_catalog',

  emojiTabsCache: 'emoji_tabs_cache',
  emojiTabsCacheAt: 'emoji_tabs_cache_at',
  emojiFavoritesCache: 'emoji_favorites_cache',
  emojiFavoritesCacheAt: 'emoji_favorites_cache_at',
  emojiMyPacksCache: 'emoji_my_packs_cache',
  emojiMyPacksCacheAt: 'emoji_my_packs_cache_at',
  emojiMyPanelPacksCache: 'emoji_my_panel_packs_cache',
  emojiMyPanelPacksCacheAt: 'emoji_my_panel_packs_cache_at',
  emojiPackCachePrefix: 'emoji_pack_cache_',
  emojiPackCacheAtPrefix: 'emoji_pack_cache_at_',
  recentDefaultEmojiPrefix: 'recent_default_emoji_',
  uiComposerHeight: 'ui_composer_height_',

  uiBlurEnabled: 'ui_blur_enabled',
  uiShadowEnabled: 'ui_shadow_enabled',
  uiMenuTextEnabled: 'ui_menu_text_enabled',
  uiThemeMode: 'ui_theme_mode',
  uiLightThemeId: 'ui_light_theme_id',
  uiFontFamily: 'ui_font_family',
  uiFontScale: 'ui_font_scale',
  uiMainWindowSize: 'ui_main_window_size_',
} as const;

export type StorageKey = (typeof StorageKeys)[keyof typeof StorageKeys];

/** The sign-in keys that every sign-out removes, in removal order; best_base_url stays. */
export const SESSION_KEYS: readonly StorageKey[] = [
  StorageKeys.accessToken,
  StorageKeys.refreshToken,
  StorageKeys.userSig,
  StorageKeys.imUserId,
  StorageKeys.userInfoCache,
  StorageKeys.lastGrantType,
  StorageKeys.autoLoginEnabled,
  StorageKeys.autoLoginUserId,
  StorageKeys.activeUserId,
];

/** Values the native table keeps protected; they never go to the web view's local storage. */
export const PROTECTED_KEYS: ReadonlySet<string> = new Set([
  StorageKeys.accessToken,
  StorageKeys.refreshToken,
  StorageKeys.userSig,
]);
