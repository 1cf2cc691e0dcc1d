// A page with the shared widgets under the stored appearance, as a root view shows them.
import { createApp, defineComponent, h, onMounted } from 'vue';
import '../shell/theme/theme.css';
import { applyUiSettings } from '../shell/theme/applyUiSettings';
import { readUiSettings } from '../shell/theme/uiSettings';
import DangerConfirmDialog from '../shell/widgets/DangerConfirmDialog.vue';
import ToastHost from '../shell/widgets/ToastHost.vue';
import { toast } from '../shell/widgets/toast';

const Fixture = defineComponent({
  setup() {
    onMounted(() => {
      applyUiSettings(readUiSettings());
      toast.success('主题已应用', { durationMs: 600000 });
      toast.error('网络线路不可用', { durationMs: 600000 });
    });
    return () => [
      h('main', { class: 'theme-fixture-card' }, [
        h('h1', { class: 'theme-fixture-title' }, 'Velm 外观'),
        h('p', { class: 'theme-fixture-text' }, '浅色、深色与跟随系统'),
      ]),
      h(DangerConfirmDialog, { open: true, title: '网络线路不可用', message: '当前网络线路不可用，是否重试？', confirmText: '重试' }),
      h(ToastHost),
    ];
  },
});

createApp(Fixture).mount('#app');
