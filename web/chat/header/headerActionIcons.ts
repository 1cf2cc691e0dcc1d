import { BadgeCheck, Ban, Bell, BellOff, Eraser, Pin, PinOff, Shield, Trash2, Users } from 'lucide-vue-next';
import type { Component } from 'vue';
import type { ConversationAction } from './sessionHeaderRules';

export const ACTION_ICONS: Record<ConversationAction, Component> = {
  'set-remark': BadgeCheck,
  'share-card': Users,
  block: Ban,
  unblock: Ban,
  'delete-friend': Trash2,
  pin: Pin,
  unpin: PinOff,
  mute: BellOff,
  unmute: Bell,
  clear: Eraser,
  delete: Trash2,
  'dismiss-group': Trash2,
  'quit-group': Ban,
  'transfer-owner': Shield,
};
