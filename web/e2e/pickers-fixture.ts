// The pickers and the asset preparation on a bare page, for the browser tests to drive.
import * as pickers from '../chat-service/media-pickers';

(window as unknown as { velmPickers: typeof pickers }).velmPickers = pickers;
document.body.dataset['ready'] = 'true';
