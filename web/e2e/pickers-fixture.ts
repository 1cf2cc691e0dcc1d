// The pickers and the asset preparation on a bare page, for the browser tests to drive.
import * as pickers from '../chat-service';
import { invokeNative } from '../shell/native/invokeNative';
import { detectPlatform } from '../shell/platform/platform';

pickers.configureImService({ readAppId: () => 0, shell: { invoke: invokeNative, platform: detectPlatform } });
(window as unknown as { velmPickers: typeof pickers }).velmPickers = pickers;
document.body.dataset['ready'] = 'true';
